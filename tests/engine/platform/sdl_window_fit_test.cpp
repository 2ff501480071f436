// A window opens inside the display it opens on, centred, its shape kept.
#include <gtest/gtest.h>

#include "engine/platform/sdl/sdl_window.h"

TEST(SdlWindow, TheWindowFitsTheDisplayItOpensOn) {
  struct Case {
    const char* what;
    int width, height;
    engine::WindowRect usable, opens;
  };
  // 1280x720 on 1024x768 shrinks by 0.8 to 1024x576, leaving (768 - 576) / 2 = 96 above. At 600
  // high the width is 1066.67, cut to 1066. Positions include the display's own origin, hence x =
  // 1920 on the second one.
  const Case cases[] = {
      {"fits: centred as asked", 1280, 720, {0, 0, 1920, 1080}, {320, 180, 1280, 720}},
      {"too wide for 1024x768", 1280, 720, {0, 0, 1024, 768}, {0, 96, 1024, 576}},
      {"too tall under a panel", 1280, 720, {0, 32, 1366, 600}, {150, 32, 1066, 600}},
      {"a second display to the right", 1280, 720, {1920, 0, 1024, 768}, {1920, 96, 1024, 576}},
      {"exactly the display", 1024, 768, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine::fitToDisplay(c.width, c.height, c.usable), c.opens) << c.what;
}
