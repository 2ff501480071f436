// The window build driven by pushed SDL events, as a player's keys and pads would.
#include <SDL.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/window/offscreen_host.h"
#include "engine/packages/vehicles.h"
#include "engine/render/image.h"
#include "engine/ui/screens.h"
#include "window_fixture.h"

using namespace window_test;

namespace {

// Level 1 on the gameplay map with its first frame run (the countdown and the truck
// ready), in a window.
std::unique_ptr<WindowRun> level1(app::WindowOptions options = {},
                                  Pictures pictures = Pictures::Looked) {
  // The run comes back even when it failed to start, with its script skipped, so each test asserts
  // ok() before it touches the session. The two prefs go in ahead of "frames 1" so that the
  // scene's first frame already finds them set.
  auto r = std::make_unique<WindowRun>("2_GamePlay", std::move(options), pictures);
  if (r->ok()) r->run({"prefs set levelConditions int 1", "prefs set Level int 1", "frames 1"});
  return r;
}

// The position is returned by value, so one taken before a run can be subtracted from one taken
// after it.
engine::Vec3 truckAt(app::Session& s) { return s.select("Player_Truck")->transform().position(); }

float truckSpeed(app::Session& s) {
  return s.select("Player_Truck")->get<engine::VehicleController>().speed();
}

}  // namespace

// One key-down event is pushed and no repeats follow it: the window has to remember that W is held
// for all 180 frames.
TEST(WindowInput, HoldingWDrivesTheTruckForwardAndLettingGoStopsThePush) {
  auto r = level1({}, Pictures::NotLooked);
  ASSERT_TRUE(r->ok());
  app::Session& s = *r->session;
  const engine::Vec3 start = truckAt(s);
  const engine::Vec3 ahead = s.select("Player_Truck")->transform().forward();
  pushKey(SDLK_w, true);
  r->run({"frames 180"});
  const engine::Vec3 moved = truckAt(s) - start;
  // This is the dot product of the distance moved with the heading at the start, taken on the
  // ground plane. Sideways drift and height add nothing, and rolling backwards would come out
  // negative. With a heading of (0, 0, 1) and a move of (1, 0.2, 8) the result is 8.
  EXPECT_GT(moved.x * ahead.x + moved.z * ahead.z, 5) << "metres along its heading";
  EXPECT_GT(truckSpeed(s), 10) << "km/h";
  auto& truck = s.select("Player_Truck")->get<engine::VehicleController>();
  EXPECT_FLOAT_EQ(truck.throttle, 1);
  // The release only waits in SDL's queue here; the throttle can change once the next frame has
  // taken the event.
  pushKey(SDLK_w, false);
  r->run({"frames 1"});
  EXPECT_FLOAT_EQ(truck.throttle, 0);
}

TEST(WindowInput, SteeringKeysReachTheGameByTheNamesItReads) {
  auto r = level1();
  ASSERT_TRUE(r->ok());
  app::Session& s = *r->session;
  pushKey(SDLK_a, true);
  r->run({"frames 1"});
  EXPECT_TRUE(s.engine().input().getKey("left"));
  // Full left is -1, so this checks the side as well as the strength, on the very frame that took
  // the key.
  EXPECT_FLOAT_EQ(s.select("Player_Truck")->get<engine::VehicleController>().steeringInput(), -1);
  // The arrow key holds "left" too: letting go of A alone keeps it held.
  pushKey(SDLK_LEFT, true);
  // The arrow's press is queued ahead of A's release, so both arrive in one frame and "left" is
  // never without a key holding it.
  pushKey(SDLK_a, false);
  r->run({"frames 1"});
  EXPECT_TRUE(s.engine().input().getKey("left"));
  // Now the last key holding "left" goes up. Escape goes down in the same batch, so one frame has
  // to handle a release and a press of different actions.
  pushKey(SDLK_LEFT, false);
  pushKey(SDLK_ESCAPE, true);
  r->run({"frames 1"});
  EXPECT_FALSE(s.engine().input().getKey("left"));
  EXPECT_TRUE(s.engine().input().getKey("escape")) << "Escape is the back key";
}

TEST(WindowInput, PPausesTheGameAndPressedAgainResumes) {
  auto r = level1({}, Pictures::NotLooked);
  ASSERT_TRUE(r->ok());
  app::Session& s = *r->session;
  r->run({"wait 4"});  // past the countdown
  // Press and release are queued together, so the whole tap falls between two frames. It must
  // still count as one press, although the key is already up once the queue has been read.
  pushKey(SDLK_p, true);
  pushKey(SDLK_p, false);
  r->run({"wait 1.5"});
  EXPECT_TRUE(s.engine().platform().audioPaused()) << "the pause menu silences the game";
  // The same tap has to do the opposite now, which shows that P toggles rather than only opens the
  // menu.
  pushKey(SDLK_p, true);
  pushKey(SDLK_p, false);
  r->run({"wait 1.5"});
  EXPECT_FALSE(s.engine().platform().audioPaused());
}

// The back key (Escape here; B and a phone's back arrive as the same action) opens the
// pause menu while driving and, pressed again, resumes.
TEST(WindowInput, TheBackKeyPausesADriveAndPressedAgainResumes) {
  auto r = level1({}, Pictures::NotLooked);
  ASSERT_TRUE(r->ok());
  app::Session& s = *r->session;
  r->run({"wait 4"});  // past the countdown
  // A game that was silent already would let the next check pass without Escape doing anything.
  ASSERT_FALSE(s.engine().platform().audioPaused());
  pushKey(SDLK_ESCAPE, true);
  pushKey(SDLK_ESCAPE, false);
  r->run({"wait 1.5"});
  EXPECT_TRUE(s.engine().platform().audioPaused()) << "the pause menu is up";
  // The sound alone could have been paused by something else; finding the menu's own button ties
  // the silence to the pause menu.
  EXPECT_TRUE(s.select("Resume"));
  pushKey(SDLK_ESCAPE, true);
  pushKey(SDLK_ESCAPE, false);
  r->run({"wait 1.5"});
  EXPECT_FALSE(s.engine().platform().audioPaused()) << "back to driving";
}

TEST(WindowInput, LosingFocusLetsGoOfHeldKeysAndStopsTheClock) {
  auto r = level1();
  ASSERT_TRUE(r->ok());
  app::Session& s = *r->session;
  pushKey(SDLK_w, true);
  r->run({"frames 2"});
  // The throttle has to be on beforehand, or the zero expected further down would prove nothing.
  ASSERT_FLOAT_EQ(s.select("Player_Truck")->get<engine::VehicleController>().throttle, 1);
  // No key-up for W is ever pushed in this test, so the throttle can only fall to 0 through the
  // loss of focus itself.
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  r->run({"frames 1"});
  EXPECT_TRUE(r->window->suspended());
  EXPECT_FLOAT_EQ(s.select("Player_Truck")->get<engine::VehicleController>().throttle, 0);
  // play() runs no frames while away; back again, the game goes on from where it was.
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  r->run({"frames 1"});
  EXPECT_FALSE(r->window->suspended());
}

TEST(WindowInput, AVirtualControllerDrivesSteersAndPauses) {
  auto r = level1({}, Pictures::NotLooked);
  ASSERT_TRUE(r->ok());
  app::Session& s = *r->session;
  // The virtual pad gets as many axes and buttons as SDL's controller layout has, so the
  // SDL_CONTROLLER_ constants can serve as its axis and button numbers below.
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* js = SDL_JoystickOpen(index);
  ASSERT_TRUE(js);
  // Triggers rest at the bottom of their range.
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
  // An axis left at 0 is in the middle of the range -32768 to 32767, which for a trigger means
  // half pulled, and the truck would be driving before the test asked it to.
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  // The window learns of a new pad from SDL's events, so it needs frames after the attach before
  // it can count it.
  r->run({"frames 2"});
  EXPECT_EQ(r->window->controllers(), 1) << "hot-plugged";
  // Both axes go to the end of their range, so the throttle and steering below can be compared
  // with exactly 1 and no dead zone or curve enters into it.
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  r->run({"frames 60"});
  auto& truck = s.select("Player_Truck")->get<engine::VehicleController>();
  EXPECT_FLOAT_EQ(truck.throttle, 1) << "right trigger";
  EXPECT_FLOAT_EQ(truck.steer, 1) << "left stick";
  EXPECT_GT(truckSpeed(s), 1);
  // A stick pushed fully right gives a tilt of 0.5, not 1: the tilt has a scale of its own, apart
  // from the steering value checked above.
  EXPECT_NEAR(s.engine().input().tilt(), 0.5f, 1e-3) << "no accelerometer: tilt follows the stick";
  // Lets the countdown pass, as the keyboard pause tests do, before Start is pressed.
  r->run({"wait 4"});
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_START, 1);
  r->run({"frames 1"});
  // A virtual button is a state that SDL samples when it updates its joysticks, not a queued
  // event. Set to 1 and back to 0 without a frame between, it would never be seen as pressed.
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_START, 0);
  r->run({"wait 1.5"});
  EXPECT_TRUE(s.engine().platform().audioPaused()) << "Start pauses";
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_B, 1);
  r->run({"frames 1"});
  EXPECT_TRUE(s.engine().input().getKey("escape")) << "B is the back key";
  SDL_JoystickClose(js);
  SDL_JoystickDetachVirtual(index);
  // As with plugging in, the removal reaches the window through events, so frames must run before
  // the count can drop.
  r->run({"frames 2"});
  EXPECT_EQ(r->window->controllers(), 0) << "unplugged";
}

TEST(WindowInput, MouseAndTouchArriveInWindowPixels) {
  WindowRun r("0_MainMenu");
  ASSERT_TRUE(r.ok());
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  // SDL gives the mouse in window pixels already, so 640 must come out as 640, whereas the finger
  // below is given as a fraction of the window.
  e.button.x = 640, e.button.y = 360;
  SDL_PushEvent(&e);
  r.run({"frames 1"});
  // The reference is kept over both runs, so each check reads the input as the latest frame left
  // it.
  const engine::Input& in = r.session->engine().input();
  EXPECT_TRUE(in.mouseButton());
  EXPECT_FLOAT_EQ(in.mousePosition().x, 640);
  e = {};
  e.type = SDL_FINGERDOWN;
  // An id far from 0 shows that the window hands out its own small numbers and does not pass SDL's
  // on.
  e.tfinger.fingerId = 77;
  e.tfinger.x = 0.25f, e.tfinger.y = 0.5f;
  SDL_PushEvent(&e);
  r.run({"frames 1"});
  ASSERT_EQ(in.touches().size(), 1u);
  EXPECT_EQ(in.touches()[0].fingerId, 0) << "small ids from 0";
  // A quarter of the 1280 pixel width is 320, and half of the 720 pixel height is 360.
  EXPECT_FLOAT_EQ(in.touches()[0].position.x, 320);
  EXPECT_FLOAT_EQ(in.touches()[0].position.y, 360);
}

TEST(WindowRecording, AReplayedRecordingReachesTheSameFinalState) {
  TempDir dir;
  const auto file = dir.path / "played.txt";
  nlohmann::json live;
  {
    // The block ends the live run before its file is read and a second session is built.
    app::WindowOptions o;
    o.record = file;
    auto r = level1(o);
    ASSERT_TRUE(r->ok());
    // The keys overlap on purpose: W is down for 160 frames, D for 30 of them, and Space for the
    // last 40 with W. The replay has to get every press and release on its right frame for the
    // truck to end in the same place.
    pushKey(SDLK_w, true);
    r->run({"frames 90"});
    pushKey(SDLK_d, true);
    r->run({"frames 30"});
    pushKey(SDLK_d, false);
    pushKey(SDLK_SPACE, true);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100, e.button.y = 50;
    SDL_PushEvent(&e);
    r->run({"frames 40"});
    pushKey(SDLK_w, false);
    pushKey(SDLK_SPACE, false);
    r->run({"frames 20"});
    // The recording is finished before the state is dumped, so the file and the dump stand for the
    // same last frame.
    r->window->finish(*r->session);
    live = r->session->dump();
  }
  std::ifstream in(file);
  std::stringstream text;
  // The whole text is kept because it is searched first and then run as a script. Each expected
  // line is looked for between two newlines, so a longer line that merely contains it does not
  // count.
  text << in.rdbuf();
  // The devices' events themselves, not the commands the controls made of them.
  for (const char* line : {"input key W down", "input key D down", "input key Space down",
                           "input pointer 100 50 down", "input key D up"})
    EXPECT_NE(text.str().find(std::string("\n") + line + "\n"), std::string::npos) << line << " in\n" << text.str();
  EXPECT_EQ(text.str().find("drive "), std::string::npos) << text.str();

  // The replay: a headless session in the same scene with an empty store.
  app::Session replay(testing_support::sceneOptions("2_GamePlay"));
  std::istringstream script(text.str());
  std::ostringstream errors;
  ASSERT_EQ(replay.runScript(script, errors), 0) << errors.str();
  nlohmann::json again = replay.dump();
  // The window's dump adds where each object was seen; the game's state is the rest.
  for (nlohmann::json& o : live["objects"]) o.erase("screen"), o.erase("screenCentre");
  // The diff is a JSON patch, a list of the changes that turn the first dump into the second, and
  // it is empty when they are equal.
  nlohmann::json diff = nlohmann::json::diff(live, again);
  // The message is built only when the check fails, so diff[0] is not evaluated on an empty list.
  EXPECT_TRUE(diff.empty()) << diff.size()
                            << " differences, the first: " << diff[0].dump().substr(0, 400);
  // Two nearly empty dumps would be equal as well; this makes sure a real scene was compared.
  EXPECT_GT(again["objects"].size(), 10u);
}

// The controller's highlight moves and presses are commands too: recorded, and
// replayed headless on screens laid out at the window's size.
TEST(WindowRecording, ControllerHighlightPressesReplay) {
  TempDir dir;
  const auto file = dir.path / "pad.txt";
  nlohmann::json live;
  {
    app::WindowOptions o;
    o.record = file;
    WindowRun r("0_MainMenu", o);
    ASSERT_TRUE(r.ok());
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                          SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* js = SDL_JoystickOpen(index);
    ASSERT_TRUE(js);
    r.run({"frames 2"});
    // On the consent panel of a first start: the highlight moves, and A accepts.
    for (int button : {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_UP,
                       SDL_CONTROLLER_BUTTON_A}) {
      // The button is held for one frame and then left up for 30, so each of the three presses is
      // seen as a press of its own.
      SDL_JoystickSetVirtualButton(js, button, 1);
      r.run({"frames 1"});
      SDL_JoystickSetVirtualButton(js, button, 0);
      r.run({"frames 30"});
    }
    r.window->finish(*r.session);
    live = r.session->dump();
    // The default of 0 makes a missing pref fail here just as an unaccepted policy does.
    EXPECT_EQ(live["prefs"].value("Policy", 0), 1) << "A accepted the privacy policy";
    // The pad goes only after the recording is finished and the state dumped, so unplugging it
    // enters neither.
    SDL_JoystickClose(js);
    SDL_JoystickDetachVirtual(index);
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  for (const char* line : {"input button down down", "input button up down", "input button a down"})
    EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();
  int w = 0, h = 0;
  // The recording notes the size its screens were laid out at, and the replay takes it from there.
  // From "--screens 1280x720" the scan below fills w with 1280 and h with 720, and must report
  // both numbers read.
  const size_t at = text.str().find("--screens ");
  ASSERT_NE(at, std::string::npos) << text.str();
  ASSERT_EQ(std::sscanf(text.str().c_str() + at, "--screens %dx%d", &w, &h), 2);

  app::Session replay(testing_support::sceneOptions("0_MainMenu"));
  // A highlight moves by where the buttons lie, so the headless screens need the recorded size for
  // the same presses to reach the same buttons.
  app::OffscreenHost screens(replay, w, h);
  replay.setHost(&screens);
  std::istringstream script(text.str());
  std::ostringstream errors;
  EXPECT_EQ(replay.runScript(script, errors), 0) << errors.str();
  nlohmann::json again = replay.dump();
  // The host was declared after the session and is destroyed before it, so the session must let go
  // of it first.
  replay.setHost(nullptr);
  // Both sides had screens laid out this time, so the drawn rectangles are taken out of both
  // dumps, not just the live one.
  for (nlohmann::json* d : {&live, &again})
    for (nlohmann::json& o : (*d)["objects"]) o.erase("screen"), o.erase("screenCentre");
  nlohmann::json diff = nlohmann::json::diff(live, again);
  EXPECT_TRUE(diff.empty()) << diff.size()
                            << " differences, the first: " << diff[0].dump().substr(0, 400);
}

TEST(WindowScreenshot, WritesTheFrameJustDrawnAtTheWindowSize) {
  WindowRun r("0_MainMenu");
  ASSERT_TRUE(r.ok());
  const auto png = r.dir.path / "menu.png";
  r.run({"frames 2", std::string("screenshot ") + png.string()});
  // The file is decoded again rather than the window asked for its size, so the check covers what
  // was really written.
  engine::Image image;
  ASSERT_TRUE(engine::readPng(png, image));
  EXPECT_EQ(image.width, 1280);
  EXPECT_EQ(image.height, 720);
}

TEST(WindowSettings, ReboundKeysDriveAndFullscreenIsRememberedWithTheRestKept) {
  TempDir dir;
  app::WindowOptions o;
  o.settingsFile = dir.path / "settings.json";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the window reads it.
  std::ofstream(o.settingsFile) << R"({"keys": {"throttle": ["I"]}, "musicVolume": 0.25})";
  auto r = level1(o);
  ASSERT_TRUE(r->ok());
  auto& truck = r->session->select("Player_Truck")->get<engine::VehicleController>();
  pushKey(SDLK_w, true);
  r->run({"frames 2"});
  EXPECT_FLOAT_EQ(truck.throttle, 0) << "W is no longer bound";
  // W is still down from before, so the throttle that follows can only come from I.
  pushKey(SDLK_i, true);
  r->run({"frames 2"});
  EXPECT_FLOAT_EQ(truck.throttle, 1);
  pushKey(SDLK_F11, true);
  r->run({"frames 1"});
  // Pressing F11 rewrites the settings file. The key list and the volume written by hand at the
  // start must come through that save unchanged.
  std::ifstream in(o.settingsFile);
  nlohmann::json saved = nlohmann::json::parse(in);
  EXPECT_EQ(saved["fullscreen"], true);
  EXPECT_EQ(saved["keys"]["throttle"], nlohmann::json::array({"I"}));
  EXPECT_FLOAT_EQ(saved["musicVolume"].get<float>(), 0.25f);
}

// Any one character is a key name to SDL; only keys this keyboard has are kept, so
// every action stays reachable.
TEST(WindowSettings, AKeyNameThatDoesNotExistFallsBackToTheDefaultKeys) {
  for (const char* name : {"NoSuchKey", "\u00e9", "\u20ac", "~"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    app::WindowOptions o;
    o.settingsFile = dir.path / "settings.json";
    // The file is built with the JSON library, so characters outside ASCII end up as valid JSON
    // whatever the name is.
    std::ofstream(o.settingsFile) << nlohmann::json{{"keys", {{"throttle", {name}}}}}.dump();
    auto r = level1(o);
    ASSERT_TRUE(r->ok());
    pushKey(SDLK_w, true);
    r->run({"frames 2"});
    EXPECT_FLOAT_EQ(r->session->select("Player_Truck")->get<engine::VehicleController>().throttle, 1);
    pushKey(SDLK_w, false);
  }
}

// Dragging the window's edge sends a resize per step of the drag: the settings are
// written once, with the size it came to, after the drag has stopped.
TEST(WindowSettings, ADraggedResizeIsSavedOnceItSettles) {
  auto r = level1();
  ASSERT_TRUE(r->ok());
  // Starting up may have saved the settings already, so the saves are counted from here and not
  // from zero.
  const int before = r->window->settingsSaves();
  for (int step = 0; step < 20; ++step) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    // The sizes grow from 1000x600 at step 0 to 1190x695 at step 19, which is the size expected in
    // the file.
    e.window.data1 = 1000 + step * 10, e.window.data2 = 600 + step * 5;
    SDL_PushEvent(&e);
    // Running a frame for each step makes every resize arrive alone, as in a drag, where a save
    // per frame would show up in the count.
    r->run({"frames 1"});
  }
  EXPECT_EQ(r->window->settingsSaves(), before) << "nothing written mid-drag";
  r->run({"wait 1"});
  EXPECT_EQ(r->window->settingsSaves(), before + 1);
  // No settings path was passed in, so the file is the one in the run's own temporary directory.
  std::ifstream in(r->dir.path / "settings.json");
  nlohmann::json saved = nlohmann::json::parse(in);
  EXPECT_EQ(saved["windowWidth"], 1190);
  EXPECT_EQ(saved["windowHeight"], 695);
}

// F11 and the settings screen show one state: the screen says what the window is.
TEST(WindowSettings, AfterF11TheSettingsScreenShowsFullscreen) {
  auto r = level1();
  ASSERT_TRUE(r->ok());
  ASSERT_TRUE(r->window->screens());
  EXPECT_FALSE(r->window->screens()->settings().values().fullscreen);
  pushKey(SDLK_F11, true);
  pushKey(SDLK_F11, false);
  r->run({"frames 1"});
  EXPECT_TRUE(r->window->screens()->settings().values().fullscreen);
  // Alt is given as the modifier on the Enter event, not as a key press of its own. It undoes what
  // F11 did, so both shortcuts work on one state.
  pushKey(SDLK_RETURN, true, KMOD_LALT);
  r->run({"frames 1"});
  EXPECT_FALSE(r->window->screens()->settings().values().fullscreen) << "Alt+Enter toggles back";
}
