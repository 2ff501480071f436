/*
 * A static-only front for saved values, in which kKeys ties each accessor name to its store key
 * and value kind. The definitions look their key up in that table at compile time, so a new pair
 * needs a declaration, a table row and a definition that agree on the name. Since saved data is
 * found by key, changing a key string leaves values already stored under the old one unread.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game/state/keys.h"

// The game's saved progress and settings, each under a fixed store key. Values are
// stored as given; callers own their ranges.
class _PlayerPrefs {
 public:
  // Selects the store call: SetInt and GetInt, or SetFloat and GetFloat.
  enum class Kind { Int, Float };
  // The table's size is fixed at 26, so it must grow with a new row; a size larger than the rows
  // would compile and leave blank entries at the end.
  struct Key {
    std::string_view accessor;  // Set<accessor> / Get<accessor>
    // Often equal to the accessor but not bound to it: RateUs is kept under "Rate".
    std::string_view key;
    Kind kind;
  };
  // Every accessor pair, in declaration order, with the key it reads and writes.
  static constexpr std::array<Key, 26> kKeys{{
      {"LevelNumber", keys::kLevel, Kind::Int},
      {"CurrentLevelNumber", keys::kLevelConditions, Kind::Int},
      {"Coins", "Coins", Kind::Int},
      {"Mode", "Mode", Kind::Int},
      {"Policy", keys::kPolicy, Kind::Int},
      {"RateUs", "Rate", Kind::Int},
      {"Weapon", "Weapon", Kind::Int},
      {"Vibration", "Vibration", Kind::Int},
      {"Sound", "Sound", Kind::Int},
      {"Music", "Music", Kind::Int},
      {"AreaNumber", "Area", Kind::Int},
      {"CurrentAreaNumber", "AreaConditions", Kind::Int},
      {"Tutorial", "Tutorial", Kind::Int},
      {"MusicVolume", "Volume", Kind::Float},
      {"Car1", "Car1", Kind::Int},
      {"Car2", "Car2", Kind::Int},
      {"Car3", "Car3", Kind::Int},
      {"Car4", "Car4", Kind::Int},
      {"Missile1", "MissileC1", Kind::Int},
      {"Missile2", "MissileC2", Kind::Int},
      {"Missile3", "MissileC3", Kind::Int},
      {"Missile4", "MissileC4", Kind::Int},
      {"Mortal1", "MortalC1", Kind::Int},
      {"Mortal2", "MortalC2", Kind::Int},
      {"Mortal3", "MortalC3", Kind::Int},
      {"Mortal4", "MortalC4", Kind::Int},
  }};

  static void SetLevelNumber(int32_t value);
  static int32_t GetLevelNumber();
  // Shares its key with keys::kLevelConditions, which VehicleRecovery reads directly as the level
  // whose road it looks up.
  static void SetCurrentLevelNumber(int32_t value);
  static int32_t GetCurrentLevelNumber();
  static void SetCoins(int32_t value);
  static int32_t GetCoins();
  static void SetMode(int32_t value);
  static int32_t GetMode();
  static void SetPolicy(int32_t value);
  static int32_t GetPolicy();
  static void SetRateUs(int32_t value);
  static int32_t GetRateUs();
  static void SetWeapon(int32_t value);
  static int32_t GetWeapon();
  static void SetVibration(int32_t value);
  static int32_t GetVibration();
  static void SetSound(int32_t value);
  static int32_t GetSound();
  static void SetMusic(int32_t value);
  static int32_t GetMusic();
  // Kept under "Area", and the current one below under "AreaConditions".
  static void SetAreaNumber(int32_t value);
  static int32_t GetAreaNumber();
  static void SetCurrentAreaNumber(int32_t value);
  static int32_t GetCurrentAreaNumber();
  static void SetTutorial(int32_t value);
  static int32_t GetTutorial();
  // The one float pair, kept under "Volume"; "Music" is a separate int.
  static void SetMusicVolume(float value);
  static float GetMusicVolume();
  static void SetCar1(int32_t value);
  static int32_t GetCar1();
  static void SetCar2(int32_t value);
  static int32_t GetCar2();
  static void SetCar3(int32_t value);
  static int32_t GetCar3();
  static void SetCar4(int32_t value);
  static int32_t GetCar4();
  // The Missile keys put a C before the digit, so this pair uses "MissileC1".
  static void SetMissile1(int32_t value);
  static int32_t GetMissile1();
  static void SetMissile2(int32_t value);
  static int32_t GetMissile2();
  static void SetMissile3(int32_t value);
  static int32_t GetMissile3();
  static void SetMissile4(int32_t value);
  static int32_t GetMissile4();
  // Same pattern as the missiles: this pair uses "MortalC1".
  static void SetMortal1(int32_t value);
  static int32_t GetMortal1();
  static void SetMortal2(int32_t value);
  static int32_t GetMortal2();
  static void SetMortal3(int32_t value);
  static int32_t GetMortal3();
  static void SetMortal4(int32_t value);
  static int32_t GetMortal4();

  // There is no instance state, so constructing one is a build error.
  _PlayerPrefs() = delete;
};
