// Each level card shows the best time left on a win with 1-3 stars for it, and a
// locked card's Play is switched off.
#include <gtest/gtest.h>

#include "engine/packages/ui.h"
#include "game/state/BestTimes.h"
#include "support/session_fixture.h"

namespace {

// Matches the card's full name, then searches beneath that card only, because names such as Best
// and Star1 occur on the other cards too.
engine::GameObject& onCard(app::Session& s, int level, const std::string& name) {
  engine::GameObject* card = nullptr;
  for (engine::GameObject* o : s.engine().objects())
    if (o->name() == "Level" + std::to_string(level)) card = o;
  EXPECT_TRUE(card);
  engine::GameObject* child = card ? card->findChild(name) : nullptr;
  EXPECT_TRUE(child) << name;
  return *child;
}

TEST(LevelCards, ShowTheBestTimeLeftStarsByItsShareAndALockedPlayOff) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  // Level 1: 100 of 150 s left; level 2: 40 of 160; level 3: 20 of 160; 4: never won.
  testing_support::run(s, {"prefs set Level int 4", "prefs set BestTimeLeft1 float 100",
                           "prefs set BestTimeLeft2 float 40", "prefs set BestTimeLeft3 float 20",
                           "frames 1"});
  struct Case {
    int level;
    const char* best;
    int stars;
    bool open;
  };
  // The shares are 100/150 = 0.67, 40/160 = 0.25 and 20/160 = 0.125, for 3, 2 and 1 stars. With
  // Level at 4, card 4 is open but has no time stored, and later cards are locked.
  for (const Case& c : {Case{1, "Best: 01:40 left", 3, true}, Case{2, "Best: 00:40 left", 2, true},
                        Case{3, "Best: 00:20 left", 1, true}, Case{4, "Not won yet", 0, true},
                        Case{5, "Locked", 0, false}, Case{8, "Locked", 0, false}}) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(onCard(s, c.level, "Best").get<engine::TextMesh>().text, c.best);
    for (int i = 1; i <= 3; ++i) {
      engine::GameObject& star = onCard(s, c.level, "Star" + std::to_string(i));
      // After a win all three stars are shown, and full opacity marks the earned ones. Without a
      // win all three are hidden.
      EXPECT_EQ(star.activeSelf(), c.stars > 0) << i;
      if (c.stars > 0) {
        // Compares two truth values, so an unearned star at full opacity fails just as a faded
        // earned one does.
        EXPECT_EQ(star.get<engine::Sprite>().color.a == 1.0f, i <= c.stars) << i;
      }
    }
    EXPECT_EQ(onCard(s, c.level, "PlayLevel" + std::to_string(c.level)).get<engine::Button>().pressEnabled, c.open);
  }
}

TEST(LevelCards, StarsGoByTheShareOfTheTimeLeft) {
  struct Case {
    float left, limit;
    int stars;
  };
  // With a limit of 150 the second star comes at 30 s, a share of 0.2, and the third at 60 s, a
  // share of 0.4; both bounds are inclusive. No time left, or a limit of 0, gives no stars.
  for (const Case& c : {Case{0, 150, 0}, Case{-3, 150, 0}, Case{1, 150, 1}, Case{29.9f, 150, 1},
                        Case{30, 150, 2}, Case{59.9f, 150, 2}, Case{60, 150, 3}, Case{150, 150, 3},
                        Case{10, 0, 0}})
    EXPECT_EQ(best_times::stars(c.left, c.limit), c.stars) << c.left << " of " << c.limit;
}

}  // namespace
