// The game's screens in the window build: real GL on SDL's offscreen driver, pictures
// read back as a player would see them, and the pointer driven through SDL's own
// events (the window turns them into the session's `mouse` and `touch`).
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/window/offscreen_host.h"
#include "app/window/window_loop.h"
#include "engine/core/engine.h"
#include "engine/packages/effects.h"
#include "engine/packages/vehicles.h"
#include "engine/render/image.h"
#include "engine/ui/screens.h"
#include "window_fixture.h"

namespace {

using window_test::WindowRun;

// A rectangle in window pixels with y growing downwards: (x0, y0) is the top left corner and (x1,
// y1) the bottom right. Points on the edges count as inside.
struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float cx() const { return (x0 + x1) / 2; }
  float cy() const { return (y0 + y1) / 2; }
  bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Where `selector` was drawn, from the dump's `screen`; none when it was not drawn.
std::optional<Rect> screenOf(WindowRun& r, const std::string& selector) {
  // Only the first object that matches is looked at, so where a name could occur more than once
  // the tests pass a longer path such as "Level2/Lock2".
  nlohmann::json d = r.session->dump(selector);
  if (d["objects"].empty() || !d["objects"][0].contains("screen")) return std::nullopt;
  const auto& s = d["objects"][0]["screen"];
  return Rect{s[0].get<float>(), s[1].get<float>(), s[2].get<float>(), s[3].get<float>()};
}

// Takes a picture through the script's own command and reads the file back. A failed read is an
// EXPECT because gtest's ASSERT needs a function returning void. Using a name twice in one run
// overwrites the earlier picture.
engine::Image shot(WindowRun& r, const std::string& name) {
  const auto file = r.dir.path / (name + ".png");
  r.run({"screenshot " + file.string()});
  engine::Image image;
  EXPECT_TRUE(engine::readPng(file, image)) << file;
  return image;
}

// The panels' slate body: dark and bluish (the road is dark but grey, the sky light).
bool slate(const uint8_t* p) { return p[0] < 70 && p[2] < 110 && p[2] > p[0] + 12; }
// The policy panel is tinted near black.
bool nearBlack(const uint8_t* p) { return p[0] + p[1] + p[2] < 120; }
// The buttons' orange.
bool orange(const uint8_t* p) { return p[0] > 200 && p[1] > 110 && p[1] < 190 && p[2] < 90; }

const uint8_t* at(const engine::Image& img, float x, float y) {
  return img.at(static_cast<int>(x), static_cast<int>(y));
}

// The share of a 9x9 grid inside `r` (a tenth in from its edges) that is `body`.
float share(const engine::Image& img, const Rect& r, bool (*body)(const uint8_t*)) {
  // The samples lie at 0.1 to 0.9 of the width and height, clear of borders and rounded corners.
  // For a panel from x = 440 to 840 the columns fall at 480, 520 and so on up to 800.
  int n = 0;
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i)
      n += body(at(img, r.x0 + (r.x1 - r.x0) * (0.1f + 0.1f * i),
                   r.y0 + (r.y1 - r.y0) * (0.1f + 0.1f * j)));
  // Dividing by the 81 samples gives 0 to 1, so a share above 0.5 takes at least 41 matching
  // points.
  return n / 81.0f;
}

// A panel drawn over the centre of the window, its body seen there.
void expectPanelOverTheCentre(WindowRun& r, const std::string& panel, const std::string& name,
                              bool (*body)(const uint8_t*) = slate) {
  // An ASSERT here leaves only this helper; the calling test carries on with its next line.
  std::optional<Rect> p = screenOf(r, panel);
  ASSERT_TRUE(p) << panel << " is not drawn";
  // This is the middle of a 1280x720 window, so the helper fits only runs at that size.
  EXPECT_TRUE(p->contains(640, 360)) << panel;
  EXPECT_GT(p->x1 - p->x0, 400) << panel;
  engine::Image img = shot(r, name);
  // Half is enough because texts and buttons cover part of the panel. Reading pixels also catches
  // a panel that is laid out in the right place but hidden behind something else.
  EXPECT_GT(share(img, *p, body), 0.5f) << panel << ": its body is not what a player sees";
}

// Pushes a single press or release. Callers decide whether the two land in one frame or in two,
// which matters to the tests that change scene between clicks.
void pushMouse(float x, float y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = static_cast<int>(x), e.button.y = static_cast<int>(y);
  SDL_PushEvent(&e);
}

// SDL gives fingers in 0..1 of the window.
void pushFinger(float x, float y, Uint32 type, SDL_FingerID id = 7) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  // The division undoes the window's scaling, so callers can pass pixels: 320 becomes 0.25. It
  // holds for the 1280x720 window only, and a smaller one would put the finger elsewhere.
  e.tfinger.x = x / 1280.0f, e.tfinger.y = y / 720.0f;
  SDL_PushEvent(&e);
}

// Level `n` a second in, its last frame drawn: the HUD laid out where it is seen.
std::unique_ptr<WindowRun> level(int n) {
  // As with the other fixtures, a run that could not start is returned as it is, for the test to
  // assert on. Only a frame that is drawn gives objects their place on the screen, so the undrawn
  // second is followed by one drawn frame.
  auto r = std::make_unique<WindowRun>("2_GamePlay");
  if (!r->ok()) return r;
  r->runUndrawn({"prefs set levelConditions int " + std::to_string(n), "wait 1"});
  r->run({"frames 1"});
  return r;
}

TEST(WindowScreens, MainMenuShowsThePolicyPanelOverTheCentreUntilAccepted) {
  WindowRun r("0_MainMenu");
  ASSERT_TRUE(r.ok());
  r.run({"wait 1"});
  expectPanelOverTheCentre(r, "PolicyPanel", "policy", nearBlack);
  std::optional<Rect> panel = screenOf(r, "PolicyPanel"), accept = screenOf(r, "AcceptButton");
  // Both must be present, since both are dereferenced below. The panel's rectangle is also kept
  // for after the panel is gone.
  ASSERT_TRUE(panel && accept);
  engine::Image img = shot(r, "policy");
  // Sampled 8% in from the button's left end at half its height, so that the plain orange is read
  // and not the middle of the button.
  EXPECT_TRUE(orange(at(img, accept->x0 + 0.08f * (accept->x1 - accept->x0), accept->cy())));
  r.run({"press AcceptButton", "wait 1"});
  EXPECT_FALSE(screenOf(r, "PolicyPanel"));
  EXPECT_TRUE(screenOf(r, "PlayButton"));
  // The panel's old rectangle is sampled again after it closed. The dump has said it is gone; this
  // says that its pixels are gone too.
  EXPECT_LT(share(shot(r, "menu"), *panel, nearBlack), 0.3f) << "the menu seen where it was";
}

TEST(WindowScreens, LockedLevelShowsItsLockAndRefusesTheClick) {
  WindowRun r("1_Levels");
  ASSERT_TRUE(r.ok());
  r.runUndrawn({"ads fill off", "prefs set Level int 1", "wait 0.5", "press Right", "wait 1"});
  r.run({"frames 1"});
  std::optional<Rect> lock = screenOf(r, "Level2/Lock2");
  // The lock is checked in the dump, in the picture and then by a click, so a lock that is only
  // painted on would not pass.
  ASSERT_TRUE(lock) << "level 2 is locked in a fresh store";
  engine::Image img = shot(r, "locked");
  // The lock's white body below its middle, over the dark card.
  const uint8_t* body = at(img, lock->cx(), lock->y0 + 0.72f * (lock->y1 - lock->y0));
  EXPECT_GT(body[0], 220);
  EXPECT_GT(body[1], 220);
  // Six pixels left of the lock the card's dark body must show, which proves that the white was
  // the lock and not a bright card.
  EXPECT_TRUE(slate(at(img, lock->x0 - 6, lock->cy()))) << "the card round the lock";

  std::optional<Rect> play = screenOf(r, "PlayLevel2");
  ASSERT_TRUE(play);
  // Press and release go in separate frames, as a player's click would, and aim at the middle of
  // the Play button as drawn.
  pushMouse(play->cx(), play->cy(), true);
  r.run({"frames 1"});
  pushMouse(play->cx(), play->cy(), false);
  r.run({"frames 1"});
  r.runUndrawn({"wait 4"});
  // Time has been given for a level to start, so being on the same scene means the click was
  // refused and not merely slow to act.
  EXPECT_EQ(r.session->engine().sceneName(), "1_Levels");

  // The same click on the open level 1 is the counterpart: it does start the level, so it was the
  // lock that stopped the first one.
  r.runUndrawn({"press Left", "wait 1"});
  r.run({"frames 1"});
  play = screenOf(r, "PlayLevel1");
  ASSERT_TRUE(play);
  EXPECT_FALSE(screenOf(r, "Level1/Lock1"));
  pushMouse(play->cx(), play->cy(), true);
  r.run({"frames 1"});
  pushMouse(play->cx(), play->cy(), false);
  r.run({"frames 1"});
  // Longer than the 4 s a level takes to start after its Play.
  r.runUndrawn({"wait 6"});
  EXPECT_EQ(r.session->engine().sceneName(), "2_GamePlay");
}

TEST(WindowScreens, HudTimerPlateAtTheTopWhileDrivingAndGoneUnderThePauseMenu) {
  auto r = level(1);
  ASSERT_TRUE(r->ok());
  std::optional<Rect> plate = screenOf(*r, "TimerBg");
  ASSERT_TRUE(plate);
  // A fifth of 720 is 144, so the plate has to end within the top 144 pixels.
  EXPECT_LT(plate->y1, 720 * 0.2f);
  EXPECT_NEAR(plate->cx(), 640, 2);
  engine::Image driving = shot(*r, "hud");
  // Inside the plate's left end, above where the pause menu's panel reaches.
  const float px = plate->x0 + 0.12f * (plate->x1 - plate->x0);
  const float py = plate->y0 + 0.3f * (plate->y1 - plate->y0);
  const uint8_t* body = at(driving, px, py);
  // The three channels are added up. Dark means below 200 here and light means above 300 after the
  // pause, and the gap between the two keeps small changes of shading from deciding the test.
  EXPECT_LT(body[0] + body[1] + body[2], 200) << "the plate's dark body under the digits";
  // The minimap and pause button are up too.
  EXPECT_TRUE(screenOf(*r, "Pause"));

  r->runUndrawn({"press Pause", "wait 1.5"});
  r->run({"frames 1"});
  EXPECT_FALSE(screenOf(*r, "TimerBg"));
  engine::Image paused = shot(*r, "paused");
  const uint8_t* now = at(paused, px, py);
  EXPECT_GT(now[0] + now[1] + now[2], 300) << "the sky where the plate was";
  expectPanelOverTheCentre(*r, "Pause_menu", "pause");
}

TEST(WindowScreens, TransparentSteeringButtonsAreNotDrawnUntilTheirModeShowsThem) {
  auto r = level(1);
  ASSERT_TRUE(r->ok());
  EXPECT_FALSE(screenOf(*r, "Left")) << "the wheel mode's see-through buttons";
  EXPECT_TRUE(screenOf(*r, "Steering Wheel"));
  // This picture is kept so that the same point can be looked at before and after the mode
  // changes.
  engine::Image wheelMode = shot(*r, "wheel");
  // The mode is chosen in the pause menu, and the waits give the menu time to come up and the
  // change time to settle before the next drawn frame.
  r->runUndrawn({"press Pause", "wait 1.2", "press Pause_menu/Touch", "wait 1.5"});
  r->run({"frames 1"});
  std::optional<Rect> left = screenOf(*r, "Left");
  ASSERT_TRUE(left) << "the touch mode shows them";
  engine::Image touchMode = shot(*r, "touch");
  // The orange round button, a little in from its rim.
  const float x = left->cx(), y = left->y0 + 0.15f * (left->y1 - left->y0);
  EXPECT_TRUE(orange(at(touchMode, x, y)));
  // The same point must not have been orange earlier, or the check above would pass on the
  // background alone.
  EXPECT_FALSE(orange(at(wheelMode, x, y)));
}

// One way a level can end. The panel's name serves as selector, picture name and test name alike,
// so it has to be unique and made of letters and digits only.
struct Outcome {
  const char* panel;
  int level;
  std::vector<std::string> steps;
};

// gtest finds this by its name when it prints a parameter; without it a failure would show the
// struct as raw bytes.
void PrintTo(const Outcome& o, std::ostream* os) { *os << o.panel; }

// One case each, so that they run side by side.
class EachOutcomePanel : public testing::TestWithParam<Outcome> {};

TEST_P(EachOutcomePanel, CoversTheCentre) {
  const Outcome& o = GetParam();
  auto r = level(o.level);
  ASSERT_TRUE(r->ok());
  // Set before the steps that lead to the outcome, so that it already holds when the level ends.
  r->run({"ads fill off"});
  // The waits for the outcome go by undrawn; the settled panel is drawn and looked at.
  for (const std::string& s : o.steps) r->runUndrawn({s});
  r->run({"frames 1"});
  expectPanelOverTheCentre(*r, o.panel, o.panel);
}

// Each row starts its level anew through level(), which has already run one second when the steps
// begin. The lambda at the end names each case after its panel instead of by number.
INSTANTIATE_TEST_SUITE_P(
    WindowScreens, EachOutcomePanel,
    testing::Values(Outcome{"GameOver", 1, {"enter Player_Truck Water1", "wait 2.5"}},
                    // no row: the countdown's own 10 s
                    Outcome{"TimeOver", 0, {"wait 12"}},
                    Outcome{"LevelComplete",
                            2,
                            {"enter Player_Truck DeliveryPoint", "wait 6",
                             "enter Player_Car DeliveryPoint", "wait 2.5"}}),
    [](const testing::TestParamInfo<Outcome>& info) { return std::string(info.param.panel); });

TEST(WindowScreens, FadeAtItsDarkestBlacksOutTheWholeWindow) {
  auto r = level(1);
  ASSERT_TRUE(r->ok());
  r->run({"call ScreenFade fade_script.fadeOut"});
  bool darkest = false;
  // The fade is followed a frame at a time because full black may last only briefly. The loop
  // stops at the first frame where the image is drawn with an alpha of 1, and gives up after 240
  // frames.
  for (int i = 0; i < 240 && !darkest; ++i) {
    r->run({"frames 1"});
    nlohmann::json d = r->session->dump("FadeImage");
    darkest = !d["objects"].empty() && d["objects"][0].contains("screen") &&
              d["objects"][0]["color"][3].get<float>() >= 1.0f;
  }
  ASSERT_TRUE(darkest);
  engine::Image img = shot(*r, "fade");
  // Two opposite corners, the centre and two points between them. (1277, 717) is just inside the
  // 1280x720 picture, so a cover that stops short of the edge is caught.
  for (auto [x, y] : std::array<std::pair<float, float>, 5>{
           {{2, 2}, {640, 360}, {1277, 717}, {640, 80}, {150, 650}}}) {
    const uint8_t* p = at(img, x, y);
    // A sum below 12 leaves under 4 of 255 per channel on average: black but for rounding.
    EXPECT_LT(p[0] + p[1] + p[2], 12) << x << "," << y;
  }
}

TEST(WindowScreens, ClickAndTouchAtAButtonsScreenRectangleRunItsOperation) {
  auto r = level(1);
  ASSERT_TRUE(r->ok());
  std::optional<Rect> pause = screenOf(*r, "Pause");
  ASSERT_TRUE(pause);
  // Both halves of the click are queued before a frame runs, so the button must work even when it
  // is never seen held down.
  pushMouse(pause->cx(), pause->cy(), true);
  pushMouse(pause->cx(), pause->cy(), false);
  r->run({"frames 2"});
  EXPECT_TRUE(r->session->engine().platform().audioPaused()) << "the click paused the game";

  r->runUndrawn({"wait 1.5"});
  r->run({"frames 1"});
  std::optional<Rect> resume = screenOf(*r, "Pause_menu/Resume");
  ASSERT_TRUE(resume);
  // The finger goes down alone first and the game must stay paused, since the button acts on the
  // lift. Pushing both events at once could not show that.
  pushFinger(resume->cx(), resume->cy(), SDL_FINGERDOWN);
  r->run({"frames 1"});
  EXPECT_TRUE(r->session->engine().platform().audioPaused()) << "not until the finger lifts";
  pushFinger(resume->cx(), resume->cy(), SDL_FINGERUP);
  r->run({"frames 2"});
  EXPECT_FALSE(r->session->engine().platform().audioPaused()) << "the tap resumed it";
}

TEST(WindowScreens, GasHeldMovesTheTruckWhileTheKeysSteer) {
  auto r = level(1);
  ASSERT_TRUE(r->ok());
  auto& truck = r->session->select("Player_Truck")->get<engine::VehicleController>();
  std::optional<Rect> gas = screenOf(*r, "Gas");
  ASSERT_TRUE(gas);
  // A key pressed and let go first: the session holds `drive 0 0 0` every frame now.
  window_test::pushKey(SDLK_s, true);
  r->run({"frames 2"});
  window_test::pushKey(SDLK_s, false);
  r->run({"frames 2"});
  // The finger has an id of its own, and the lift at the end must carry the same one, or the pedal
  // would stay held.
  pushFinger(gas->cx(), gas->cy(), SDL_FINGERDOWN, 3);
  r->run({"frames 1"});
  r->runUndrawn({"wait 1"});
  window_test::pushKey(SDLK_d, true);
  r->run({"frames 1"});
  r->runUndrawn({"wait 1.5"});
  // The throttle comes from the screen and the steering from the keyboard. Both at full strength
  // together means that neither source has wiped out the other.
  EXPECT_FLOAT_EQ(truck.throttle, 1) << "the pedal held on the screen";
  EXPECT_FLOAT_EQ(truck.steer, 1) << "the key steering beside it";
  EXPECT_GT(truck.speed(), 3);
  window_test::pushKey(SDLK_d, false);
  pushFinger(gas->cx(), gas->cy(), SDL_FINGERUP, 3);
  r->run({"frames 2"});
  // The finger and the key are both up, so nothing holds the throttle any more.
  EXPECT_FLOAT_EQ(truck.throttle, 0);
}

}  // namespace

namespace {

TEST(WindowScreens, ARecordedClickOnAButtonReplaysHeadlessWithTheScreensLaidOut) {
  window_test::TempDir dir;
  const auto file = dir.path / "played.txt";
  nlohmann::json live;
  {
    // The block closes the window's run before the replay starts, so only the recorded file and
    // the dump carry over.
    app::WindowOptions o;
    o.record = file;
    WindowRun r("2_GamePlay", o);
    ASSERT_TRUE(r.ok());
    r.run({"prefs set levelConditions int 1", "wait 1"});
    std::optional<Rect> pause = screenOf(r, "Pause");
    ASSERT_TRUE(pause);
    pushMouse(pause->cx(), pause->cy(), true);
    pushMouse(pause->cx(), pause->cy(), false);
    // Long enough for the click to land and the pause menu to open before the recording ends.
    r.run({"frames 90"});
    ASSERT_TRUE(r.session->engine().platform().audioPaused());
    r.window->finish(*r.session);
    live = r.session->dump();
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_NE(text.str().find("--screens 1280x720"), std::string::npos) << text.str();

  app::Session replay(testing_support::sceneOptions("2_GamePlay"));
  // The click was recorded as a point in the window, so the headless screens are laid out at the
  // same 1280x720 and the point falls on the same button.
  app::OffscreenHost host(replay, 1280, 720);
  replay.setHost(&host);
  std::istringstream script(text.str());
  std::ostringstream errors;
  ASSERT_EQ(replay.runScript(script, errors), 0) << errors.str();
  EXPECT_TRUE(replay.engine().platform().audioPaused()) << "the click paused the replay too";
  nlohmann::json again = replay.dump();
  // The host is destroyed before the session, so the session lets go of it first; the dump above
  // still needed it for the places on the screen.
  replay.setHost(nullptr);
  // The rectangles are left in both dumps here, so the headless layout has to match the window's
  // as well as the game's state.
  nlohmann::json diff = nlohmann::json::diff(live, again);
  EXPECT_TRUE(diff.empty()) << diff.size()
                            << " differences, the first: " << diff[0].dump().substr(0, 400);
}

}  // namespace

namespace {

TEST(WindowScreens, InASmallerWindowTheCamerasScreenIsTheWindowAndAClickStillLands) {
  window_test::TempDir dir;
  app::WindowOptions o;
  o.settingsFile = dir.path / "settings.json";
  // The temporary stream closes at the end of the statement, so the size is on disk before the
  // window reads it.
  std::ofstream(o.settingsFile) << R"({"windowWidth": 960, "windowHeight": 540})";
  WindowRun r("2_GamePlay", o);
  ASSERT_TRUE(r.ok());
  r.run({"prefs set levelConditions int 1", "wait 1"});
  // One camera draws the screens and the other the road. If either kept the default size, its
  // picture would not match the window or clicks would miss the buttons.
  for (const char* name : {"HUD Camera", "MainVehicleCamera"}) {
    auto& cam = r.session->select(name)->get<engine::Camera>();
    EXPECT_EQ(cam.screenWidth, 960) << name;
    EXPECT_EQ(cam.screenHeight, 540) << name;
  }
  std::optional<Rect> pause = screenOf(r, "Pause");
  ASSERT_TRUE(pause);
  EXPECT_LT(pause->x1, 960);
  // A quarter of 540 is 135, so the button must lie wholly in the window's top 135 pixels.
  EXPECT_LT(pause->y1, 540 / 4);
  engine::Image img = shot(r, "small");
  EXPECT_EQ(img.width, 960);
  EXPECT_TRUE(orange(at(img, pause->x0 + 0.15f * (pause->x1 - pause->x0), pause->cy())));
  // The rectangle is already in this window's pixels, so the click needs no scaling from the
  // default size.
  pushMouse(pause->cx(), pause->cy(), true);
  pushMouse(pause->cx(), pause->cy(), false);
  r.run({"frames 2"});
  EXPECT_TRUE(r.session->engine().platform().audioPaused());
}

}  // namespace

namespace {

TEST(WindowScreens, SettingsScreenChangesApplyAtOnceAndAreSaved) {
  WindowRun r("0_MainMenu");
  ASSERT_TRUE(r.ok());
  // The accepted policy keeps the consent panel of a first start from covering the settings
  // button.
  r.run({"prefs set Policy int 1", "wait 0.5", "press SettingsButton", "frames 2"});
  engine::ui::Screens* screens = r.window->screens();
  ASSERT_TRUE(screens && screens->settings().isOpen());
  EXPECT_EQ(screens->settings().values().master, 100) << "filled from the settings file";
  // Looks the control's rectangle up at each click and presses its middle. Two frames follow, so
  // the change is applied before the next click or the read of the file.
  auto click = [&](engine::ui::SettingsScreen::Control c) {
    const auto& rect = screens->settings().control(c);
    pushMouse((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, true);
    pushMouse((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, false);
    r.run({"frames 2"});
  };
  click(engine::ui::SettingsScreen::MasterDown);
  click(engine::ui::SettingsScreen::MusicDown);
  click(engine::ui::SettingsScreen::Fullscreen);
  click(engine::ui::SettingsScreen::FrameRateDown);
  // The file is read while the settings screen is still open, which shows that changes are saved
  // as they are made and not on closing.
  std::ifstream in(r.dir.path / "settings.json");
  nlohmann::json saved = nlohmann::json::parse(in);
  // The screen counts in percent and the file in 0 to 1: one step down from 100 is 90, saved as
  // 0.9. The tolerance allows for the rounding of floats.
  EXPECT_NEAR(saved["masterVolume"].get<float>(), 0.9f, 1e-4);
  EXPECT_NEAR(saved["musicVolume"].get<float>(), 0.6f, 1e-4);
  EXPECT_EQ(saved["fullscreen"], true);
  EXPECT_EQ(saved["frameRateCap"], 30);
  click(engine::ui::SettingsScreen::Close);
  EXPECT_FALSE(screens->settings().isOpen());
}

TEST(WindowScreens, ABindingReboundOnTheSettingsScreenIsSavedAndDrives) {
  WindowRun r("0_MainMenu");
  ASSERT_TRUE(r.ok());
  r.run({"prefs set Policy int 1", "wait 0.5", "press SettingsButton", "frames 2"});
  engine::ui::Screens* screens = r.window->screens();
  ASSERT_TRUE(screens && screens->settings().isOpen());
  const auto& rows = screens->settings().values().keys;
  // The row is found by its action's name and its index then picks the rectangle to click, so the
  // test does not depend on the order of the actions.
  auto left = std::find_if(rows.begin(), rows.end(), [](const auto& k) { return k.action == "left"; });
  ASSERT_NE(left, rows.end());
  const auto& rect = screens->settings().keyRow(static_cast<size_t>(left - rows.begin()));
  pushMouse((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, true);
  pushMouse((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, false);
  r.run({"frames 2"});
  // While a row waits for its new key this is that row's index, and -1 when none does.
  ASSERT_GE(screens->settings().capturing(), 0);
  window_test::pushKey(SDLK_j, true);
  window_test::pushKey(SDLK_j, false);
  r.run({"frames 2"});
  EXPECT_EQ(screens->settings().capturing(), -1);
  // The key being bound must not steer as well, though from this moment it is the key for "left".
  EXPECT_FALSE(r.session->engine().input().getKey("left")) << "the key went to the binding";
  std::ifstream in(r.dir.path / "settings.json");
  nlohmann::json saved = nlohmann::json::parse(in);
  // J takes the place of A, the first of the two keys, and the arrow in second place stays.
  EXPECT_EQ(saved["keys"]["left"], nlohmann::json::parse(R"(["J", "Left"])"));
  window_test::pushKey(SDLK_j, true);
  r.run({"frames 1"});
  EXPECT_TRUE(r.session->engine().input().getKey("left")) << "J steers left now";
  // J has to go up before A is tried; both are taken in the same frame, and a J still held would
  // keep "left" on by itself.
  window_test::pushKey(SDLK_j, false);
  window_test::pushKey(SDLK_a, true);
  r.run({"frames 1"});
  EXPECT_FALSE(r.session->engine().input().getKey("left")) << "A no longer does";
}

}  // namespace

namespace {

// The window's renderer outlives the screens of one session: a second session's
// pictures must not be drawn with the first one's uploaded images.
TEST(WindowScreens, ASecondSessionInTheSameWindowDrawsItsOwnScreens) {
  WindowRun r("0_MainMenu");
  ASSERT_TRUE(r.ok());
  r.run({"wait 1"});
  // Drawing a picture in the first session makes sure that its images are uploaded before the
  // second session takes over the window.
  shot(r, "first");
  {
    app::Session second(testing_support::sceneOptions("1_Levels"));
    // The window now serves the second session while the first stays alive without it. The
    // commands below therefore go to the second session directly and not through the run.
    r.window->attach(second);
    testing_support::run(second, {"prefs set Level int 1", "wait 0.5", "press Right", "wait 1"});
    nlohmann::json d = second.dump("Level2/Lock2");
    ASSERT_TRUE(d["objects"][0].contains("screen"));
    const auto& s = d["objects"][0]["screen"];
    const Rect lock{s[0].get<float>(), s[1].get<float>(), s[2].get<float>(), s[3].get<float>()};
    const auto file = r.dir.path / "second.png";
    testing_support::run(second, {"screenshot " + file.string()});
    engine::Image img;
    ASSERT_TRUE(engine::readPng(file, img));
    // Reads the same two spots as the locked level test: the lock's white body and the dark card
    // beside it. An image left over from the menu would show other colours there.
    const uint8_t* body = at(img, lock.cx(), lock.y0 + 0.72f * (lock.y1 - lock.y0));
    EXPECT_GT(body[0], 220);
    EXPECT_GT(body[1], 220);
    EXPECT_TRUE(slate(at(img, lock.x0 - 6, lock.cy())));
    r.window->detach();  // before this session goes
  }
  // The first session gets the window back, and after two frames its own policy panel has to be
  // laid out again.
  r.window->attach(*r.session);
  r.run({"frames 2"});
  EXPECT_TRUE(screenOf(r, "PolicyPanel"));
}

}  // namespace

namespace {

// Queues a complete press as controller events. No pad is attached, so this tests what the window
// does with the events and not how it finds devices.
void pushPadButton(Uint8 button) {
  for (bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = button;
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  }
}

TEST(WindowScreens, ControllerDpadMovesTheHighlightAndAPressesIt) {
  WindowRun r("0_MainMenu");
  ASSERT_TRUE(r.ok());
  r.run({"prefs set Policy int 1", "wait 0.5"});
  engine::ui::Screens* screens = r.window->screens();
  ASSERT_NE(screens, nullptr);
  pushPadButton(SDL_CONTROLLER_BUTTON_DPAD_UP);
  r.run({"frames 1"});
  // Nothing is highlighted until the pad is used, so the first press has to put a highlight
  // somewhere before its name can be read.
  ASSERT_NE(screens->focus().focused(), nullptr);
  EXPECT_EQ(screens->focus().focused()->name(), "PlayButton");
  pushPadButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  r.run({"frames 1"});
  EXPECT_EQ(screens->focus().focused()->name(), "PrivacyPolicyButton");
  // Going back with the opposite direction shows that the moves follow the layout and do not just
  // step through a list.
  pushPadButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  r.run({"frames 1"});
  EXPECT_EQ(screens->focus().focused()->name(), "PlayButton");
  // A acts on the highlighted button, so arriving at the level screen proves that Play was the one
  // pressed.
  pushPadButton(SDL_CONTROLLER_BUTTON_A);
  r.run({"wait 1"});
  EXPECT_EQ(r.session->engine().sceneName(), "1_Levels");
}

}  // namespace

namespace {

TEST(WindowScreens, DumpGivesTheDrivenTruckItsProjectedCentreInTheWindow) {
  auto r = level(1);
  ASSERT_TRUE(r->ok());
  nlohmann::json d = r->session->dump("Player_Truck");
  ASSERT_TRUE(d["objects"][0].contains("screenCentre")) << "the camera follows it";
  const auto& c = d["objects"][0]["screenCentre"];
  // Ahead of the follow camera: the middle of the window, below the horizon.
  EXPECT_NEAR(c[0].get<float>(), 640, 80);
  // y grows downwards, so more than 360 is the lower half of the window and 720 is its bottom
  // edge.
  EXPECT_GT(c[1].get<float>(), 360);
  EXPECT_LT(c[1].get<float>(), 720);
  EXPECT_FALSE(d["objects"][0].contains("screen")) << "a 3D object has no 2D rectangle";
}

}  // namespace

namespace {

// Play sits where the level card's Play is: a second click meant for the menu must
// not start level 1, and a press held across the change acts on neither screen.
TEST(WindowScreens, FastClicksOnPlayDoNotCarryThroughToTheLevelCard) {
  WindowRun r("0_MainMenu");
  ASSERT_TRUE(r.ok());
  r.runUndrawn({"prefs set Policy int 1", "prefs set Level int 1", "wait 0.5"});
  r.run({"frames 1"});
  std::optional<Rect> play = screenOf(r, "PlayButton");
  ASSERT_TRUE(play);
  // The point is worked out once from the menu's Play and used for every click below, even after
  // the scene has changed, like a mouse that is not moved.
  const float x = (play->x0 + play->x1) / 2, y = (play->y0 + play->y1) / 2;
  auto click = [&] {
    pushMouse(x, y, true);
    r.run({"frames 1"});
    pushMouse(x, y, false);
    r.run({"frames 1"});
  };
  click();
  ASSERT_EQ(r.session->engine().sceneName(), "1_Levels");
  std::optional<Rect> card = screenOf(r, "PlayLevel1");
  ASSERT_TRUE(card);
  // If the two buttons did not overlap at this point, the second click would miss the card anyway
  // and the test would pass without proving anything.
  ASSERT_TRUE(card->x0 < x && x < card->x1 && card->y0 < y && y < card->y1)
      << "the card's Play is under the menu's";
  // A few frames pass between the clicks, as in a fast double click: the new screen is up, but
  // only just.
  r.run({"frames 4"});
  click();  // the second click of a fast double click
  r.runUndrawn({"wait 5"});  // a level starts 4 s after its Play
  r.run({"frames 1"});
  EXPECT_EQ(r.session->engine().sceneName(), "1_Levels") << "level 1 started from the menu";
  click();  // a deliberate press on the card, once it has been seen
  // The third click is the same as the second except that the card has been up for over 5 s, so
  // the window must refuse by time and not by place.
  r.runUndrawn({"wait 5"});
  EXPECT_EQ(r.session->engine().sceneName(), "2_GamePlay");
}

}  // namespace
