// SDL's events as the engine's typed input: pointer events in the points SDL reports
// land in the drawable's pixels the screens are laid out in (they differ on HiDPI
// screens), keys by the keyboard's own names.
#include "engine/platform/sdl/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using engine::InputFrame;
using engine::InputKind;
using engine::PointerPhase;
using engine::SdlInput;

TEST(SdlInput, PointerEventsLandInDrawablePixels) {
  struct Case {
    const char* what;
    SdlInput::Surface surface;
    int mouseX, mouseY;  // for a press at (300, 200) points
    int touchX, touchY;  // for a finger at (0.25, 0.5) of the window
  };
  const Case cases[] = {
      {"same size", {1280, 720, 1280, 720}, 300, 200, 320, 360},
      {"twice as many pixels", {2560, 1440, 1280, 720}, 600, 400, 640, 720},
      {"window size unknown", {1280, 720, 0, 0}, 300, 200, 320, 360},
  };
  for (const Case& c : cases) {
    SdlInput input;
    InputFrame frame;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 300, e.button.y = 200;
    input.translate(e, c.surface, frame);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 5;
    e.tfinger.x = 0.25f, e.tfinger.y = 0.5f;
    input.translate(e, c.surface, frame);
    ASSERT_EQ(frame.events.size(), 2u) << c.what;
    const auto& m = frame.events[0];
    EXPECT_EQ(m.kind, InputKind::Pointer) << c.what;
    EXPECT_EQ(m.phase, PointerPhase::Down) << c.what;
    EXPECT_EQ(m.x, c.mouseX) << c.what;
    EXPECT_EQ(m.y, c.mouseY) << c.what;
    const auto& t = frame.events[1];
    EXPECT_EQ(t.kind, InputKind::Touch) << c.what;
    EXPECT_EQ(t.id, 0) << c.what << ": small ids from 0";
    EXPECT_EQ(t.x, c.touchX) << c.what;
    EXPECT_EQ(t.y, c.touchY) << c.what;
  }
}

TEST(SdlInput, KeysCarryTheKeyboardsNamesAndRepeatsAreDropped) {
  SdlInput input;
  InputFrame frame;
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_RETURN;
  e.key.keysym.mod = KMOD_LALT;
  input.translate(e, {}, frame);
  e.key.repeat = 1;
  input.translate(e, {}, frame);
  ASSERT_EQ(frame.events.size(), 1u);
  EXPECT_EQ(frame.events[0].name, "Return");
  EXPECT_TRUE(frame.events[0].down);
  EXPECT_TRUE(frame.events[0].alt);
  EXPECT_EQ(SdlInput::keyName("left shift"), "Left Shift");
  EXPECT_EQ(SdlInput::keyName("NoSuchKey"), "");
}

}  // namespace
