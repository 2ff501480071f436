/*
 * Checks that the process-wide game flags return to their initial values and that each preference
 * accessor reads and writes its own store key. One hand-written list of accessors and keys drives
 * both the round trip through the store and the comparison with the game's key table, so its order
 * must match that table. Preferences go through a single bound store, which the fixture swaps for
 * an in-memory one during each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/store/store.h"
#include "game/state/GameManager.h"
#include "game/state/_PlayerPrefs.h"
#include "game/state/keys.h"

namespace {

TEST(GameManagerState, ResetProcessRestoresEveryInitialValue) {
  GameManager& gm = GameManager::Instance();
  EXPECT_EQ(&gm, &GameManager::Instance());
  gm.gameover = gm.win = gm.timeover = true;
  gm.Counter = 41;
  gm.FadeProcess = gm.tilt = gm.steering = gm.touch = gm.carController = true;

  GameManager::ResetProcess();

  // The reset works on the same object, so references taken before it still see the live state.
  EXPECT_EQ(&gm, &GameManager::Instance());
  EXPECT_FALSE(gm.gameover);
  EXPECT_FALSE(gm.win);
  EXPECT_FALSE(gm.timeover);
  EXPECT_EQ(gm.Counter, 0);
  EXPECT_FALSE(gm.FadeProcess);
  EXPECT_FALSE(gm.tilt);
  EXPECT_FALSE(gm.steering);
  EXPECT_FALSE(gm.touch);
  EXPECT_FALSE(gm.carController);
}

class PlayerPrefsKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = engine::PlayerPrefs::bound();
    engine::PlayerPrefs::bind(store_.get());
  }
  // Runs before the fixture's members are destroyed, so the bound pointer never outlives store_.
  void TearDown() override { engine::PlayerPrefs::bind(previous_); }

 private:
  // googletest builds a new fixture for each test, so the store starts empty; the zero reads and
  // the entry count rely on that.
  std::unique_ptr<engine::Store> store_ = engine::Store::inMemory();
  engine::Store* previous_ = nullptr;
};

struct IntPref {
  const char* accessor;
  void (*set)(int32_t);
  int32_t (*get)();
  const char* key;  // written out here, not taken from the game's table
};

#define PREF(Name, key) IntPref{#Name, &_PlayerPrefs::Set##Name, &_PlayerPrefs::Get##Name, key}
const IntPref kIntPrefs[] = {
    PREF(LevelNumber, "Level"),
    PREF(CurrentLevelNumber, "levelConditions"),
    PREF(Coins, "Coins"),
    PREF(Mode, "Mode"),
    PREF(Policy, "Policy"),
    PREF(RateUs, "Rate"),
    PREF(Weapon, "Weapon"),
    PREF(Vibration, "Vibration"),
    PREF(Sound, "Sound"),
    PREF(Music, "Music"),
    PREF(AreaNumber, "Area"),
    PREF(CurrentAreaNumber, "AreaConditions"),
    PREF(Tutorial, "Tutorial"),
    PREF(Car1, "Car1"),
    PREF(Car2, "Car2"),
    PREF(Car3, "Car3"),
    PREF(Car4, "Car4"),
    PREF(Missile1, "MissileC1"),
    PREF(Missile2, "MissileC2"),
    PREF(Missile3, "MissileC3"),
    PREF(Missile4, "MissileC4"),
    PREF(Mortal1, "MortalC1"),
    PREF(Mortal2, "MortalC2"),
    PREF(Mortal3, "MortalC3"),
    PREF(Mortal4, "MortalC4"),
};
#undef PREF

TEST_F(PlayerPrefsKeys, EachIntAccessorUsesItsKeyBothWays) {
  // Distinct values per key, so two accessors sharing a key cannot both pass.
  int32_t value = 1000;
  for (const auto& p : kIntPrefs) {
    SCOPED_TRACE(p.accessor);
    // Zero shows the key is still unwritten: an accessor sharing an earlier one's key would read
    // that one's negative value, such as -1001.
    EXPECT_EQ(p.get(), 0);
    p.set(++value);
    EXPECT_EQ(engine::PlayerPrefs::GetInt(p.key), value);
    engine::PlayerPrefs::SetInt(p.key, -value);
    EXPECT_EQ(p.get(), -value);
  }
  // Nothing else was written: every accessor landed on its own key.
  EXPECT_EQ(engine::PlayerPrefs::bound()->entries().size(), std::size(kIntPrefs));
  // Values are stored as given, with no range checks.
  _PlayerPrefs::SetCoins(INT32_MIN);
  EXPECT_EQ(_PlayerPrefs::GetCoins(), INT32_MIN);
}

TEST_F(PlayerPrefsKeys, MusicVolumeIsAFloatUnderVolume) {
  EXPECT_EQ(_PlayerPrefs::GetMusicVolume(), 0.0f);
  _PlayerPrefs::SetMusicVolume(0.35f);
  EXPECT_EQ(engine::PlayerPrefs::GetFloat("Volume"), 0.35f);
  // The float is not converted for an integer read, which gives the default 0.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Volume"), 0);
  engine::PlayerPrefs::SetFloat("Volume", 0.8f);
  EXPECT_EQ(_PlayerPrefs::GetMusicVolume(), 0.8f);
}

TEST(PlayerPrefsKeyTable, ListsEveryAccessorInOrderWithItsKey) {
  const auto& table = _PlayerPrefs::kKeys;
  ASSERT_EQ(table.size(), std::size(kIntPrefs) + 1);
  size_t i = 0;
  for (const auto& entry : table) {
    if (entry.accessor == "MusicVolume") {
      EXPECT_EQ(entry.key, "Volume");
      EXPECT_EQ(entry.kind, _PlayerPrefs::Kind::Float);
      EXPECT_EQ(i, 13u);  // between Tutorial and Car1
      // Skips the increment, so i stays 13 and the next entry, Car1, is compared with
      // kIntPrefs[13].
      continue;
    }
    // Guards the index: without a MusicVolume entry, i would reach the list's size on the last
    // pass.
    ASSERT_LT(i, std::size(kIntPrefs));
    EXPECT_EQ(entry.accessor, kIntPrefs[i].accessor);
    EXPECT_EQ(entry.key, kIntPrefs[i].key);
    EXPECT_EQ(entry.kind, _PlayerPrefs::Kind::Int);
    ++i;
  }
  EXPECT_EQ(keys::kLevel, "Level");
  EXPECT_EQ(keys::kLevelConditions, "levelConditions");
  EXPECT_EQ(keys::kPolicy, "Policy");
  EXPECT_EQ(keys::kConsentSet, "ConsentSet");
}

}  // namespace
