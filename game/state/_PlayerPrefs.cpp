/*
 * Defines the accessors declared in the header as thin calls to the engine's store. A macro writes
 * each int pair, the float pair is written out, and both get their store key from keyOf, which
 * searches kKeys during compilation.
 */
#include "game/state/_PlayerPrefs.h"

#include "engine/store/store.h"

namespace {

// Resolved at compile time, so an accessor missing from kKeys does not build.
consteval std::string_view keyOf(std::string_view accessor, _PlayerPrefs::Kind kind) {
  for (const auto& entry : _PlayerPrefs::kKeys) {
    if (entry.accessor == accessor) {
      // A throw reached in a consteval function is a build error, so a wrong kind is caught before
      // the program runs.
      if (entry.kind != kind) throw "accessor declared with the other kind";
      return entry.key;
    }
  }
  throw "accessor missing from _PlayerPrefs::kKeys";
}

}  // namespace

// The name is both pasted into the function names and quoted for the lookup: LevelNumber defines
// SetLevelNumber and GetLevelNumber, which use the key "Level".
#define RELAYHAUL_INT_PREF(Name)                                  \
  void _PlayerPrefs::Set##Name(int32_t value) {                   \
    engine::PlayerPrefs::SetInt(keyOf(#Name, Kind::Int), value);  \
  }                                                               \
  int32_t _PlayerPrefs::Get##Name() {                             \
    return engine::PlayerPrefs::GetInt(keyOf(#Name, Kind::Int));  \
  }

RELAYHAUL_INT_PREF(LevelNumber)
RELAYHAUL_INT_PREF(CurrentLevelNumber)
RELAYHAUL_INT_PREF(Coins)
RELAYHAUL_INT_PREF(Mode)
RELAYHAUL_INT_PREF(Policy)
RELAYHAUL_INT_PREF(RateUs)
RELAYHAUL_INT_PREF(Weapon)
RELAYHAUL_INT_PREF(Vibration)
RELAYHAUL_INT_PREF(Sound)
RELAYHAUL_INT_PREF(Music)
RELAYHAUL_INT_PREF(AreaNumber)
RELAYHAUL_INT_PREF(CurrentAreaNumber)
RELAYHAUL_INT_PREF(Tutorial)
RELAYHAUL_INT_PREF(Car1)
RELAYHAUL_INT_PREF(Car2)
RELAYHAUL_INT_PREF(Car3)
RELAYHAUL_INT_PREF(Car4)
RELAYHAUL_INT_PREF(Missile1)
RELAYHAUL_INT_PREF(Missile2)
RELAYHAUL_INT_PREF(Missile3)
RELAYHAUL_INT_PREF(Missile4)
RELAYHAUL_INT_PREF(Mortal1)
RELAYHAUL_INT_PREF(Mortal2)
RELAYHAUL_INT_PREF(Mortal3)
RELAYHAUL_INT_PREF(Mortal4)

#undef RELAYHAUL_INT_PREF

void _PlayerPrefs::SetMusicVolume(float value) {
  // Written by hand because the macro covers int values only.
  engine::PlayerPrefs::SetFloat(keyOf("MusicVolume", Kind::Float), value);
}

float _PlayerPrefs::GetMusicVolume() {
  return engine::PlayerPrefs::GetFloat(keyOf("MusicVolume", Kind::Float));
}
