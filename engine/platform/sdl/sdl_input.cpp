/*
 * Drains SDL's event queue once per poll() and turns it into entries of the engine's InputFrame.
 * poll() measures the window, then hands each event to translate(), which appends at most one
 * entry for it and ignores kinds it does not handle. Between frames the object keeps the open
 * controllers, the accelerometer and a table from SDL finger ids to small ids, because later
 * events refer to these by id. Pointer and touch positions leave here in drawable pixels.
 */
#include "engine/platform/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/platform/sdl/sdl_window.h"

namespace engine {
namespace {

constexpr float kGravity = 9.81f;  // m/s^2 in one g

// Sint16 reaches one step further down than up: -32768 / 32767 falls just below -1, so the clamp
// brings it back to -1.
float axisValue(Sint16 v) { return std::clamp(static_cast<float>(v) / 32767.0f, -1.0f, 1.0f); }

constexpr std::pair<int, ControllerAxis> kAxes[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, ControllerAxis::LeftX},
    {SDL_CONTROLLER_AXIS_LEFTY, ControllerAxis::LeftY},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, ControllerAxis::TriggerLeft},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, ControllerAxis::TriggerRight}};
constexpr std::pair<int, ControllerButton> kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, ControllerButton::A},
    {SDL_CONTROLLER_BUTTON_B, ControllerButton::B},
    {SDL_CONTROLLER_BUTTON_START, ControllerButton::Start},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ControllerButton::DpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ControllerButton::DpadRight},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, ControllerButton::DpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ControllerButton::DpadDown}};

// Linear search, fine for tables this short. A code not in the table gives `otherwise`, so its
// event still reaches the frame, marked Other.
template <class T, size_t N>
T lookUp(const std::pair<int, T> (&table)[N], int sdl, T otherwise) {
  for (const auto& [code, ours] : table)
    if (code == sdl) return ours;
  return otherwise;
}

// Window points to drawable pixels: v = 100 in an 800-point window with a 1600-pixel drawable
// gives 200. A size of zero or less leaves v as it is, which also avoids dividing by zero.
int scaled(int v, int drawable, int window) {
  if (window <= 0 || drawable <= 0 || drawable == window) return v;
  return static_cast<int>(std::lround(static_cast<double>(v) * drawable / window));
}

}  // namespace

SdlInput::SdlInput() {
  // The accelerometer is read as a sensor below; without this hint SDL may also list it as a
  // joystick.
  SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
  // Keeps one finger from arriving twice, as a touch and as a made-up mouse event.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // The window stops the game itself when it loses focus; without a window manager
  // (Xvfb, kiosks) focus may never come, and pads must work all the same.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
  // The first accelerometer that opens is kept. With none, accel_ stays null and no Tilt entry is
  // ever added.
  for (int i = 0; i < SDL_NumSensors() && !accel_; ++i)
    if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accel_ = SDL_SensorOpen(i);
}

SdlInput::~SdlInput() {
  // Devices are closed while their subsystems still run; quitting comes last.
  for (Pad& p : pads_) SDL_GameControllerClose(p.controller);
  if (accel_) SDL_SensorClose(accel_);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
}

std::string SdlInput::keyName(std::string_view name) {
  const std::string asked(name);
  SDL_Keycode k = SDL_GetKeyFromName(asked.c_str());
  if (k == SDLK_UNKNOWN) return {};
  // Any one character names a keycode; only a key this keyboard has can be pressed.
  // (The keyboard's map exists once video is up.)
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetScancodeFromKey(k) == SDL_SCANCODE_UNKNOWN) return {};
  // Going name to keycode and back gives the same spelling translate() puts in Key entries, so the
  // two can be compared as strings.
  return SDL_GetKeyName(k);
}

void SdlInput::wait(int milliseconds) { SDL_WaitEventTimeout(nullptr, milliseconds); }

void SdlInput::poll(const SdlWindow& window, InputFrame& frame) {
  Surface surface{window.drawableWidth(), window.drawableHeight(), window.width(),
                  window.height()};
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Mouse events queued behind a resize are scaled with the new size, not the one measured
    // before the loop.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
      surface = {window.drawableWidth(), window.drawableHeight(), e.window.data1, e.window.data2};
    translate(e, surface, frame);
  }
}

void SdlInput::translate(const SDL_Event& e, const Surface& surface, InputFrame& frame) {
  switch (e.type) {
    case SDL_QUIT:
      frame.add(InputKind::Quit);
      return;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          // One action, such as minimising, can raise several of these events, so a frame may hold
          // repeated Focus entries with the same value.
          frame.add(InputKind::Focus).down = false;
          return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          frame.add(InputKind::Focus).down = true;
          return;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          InputEvent& r = frame.add(InputKind::Resized);
          // This is the window's size in points, not the drawable's in pixels.
          r.x = e.window.data1, r.y = e.window.data2;
          return;
        }
        default:
          return;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Auto-repeat is dropped: a held key gives a single press.
      if (e.key.repeat) return;
      InputEvent& k = frame.add(InputKind::Key);
      k.down = e.type == SDL_KEYDOWN;
      k.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      k.name = SDL_GetKeyName(e.key.keysym.sym);
      return;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      InputEvent& m = frame.add(InputKind::Pointer);
      m.phase = PointerPhase::Move;
      m.x = scaled(e.motion.x, surface.drawableWidth, surface.windowWidth);
      m.y = scaled(e.motion.y, surface.drawableHeight, surface.windowHeight);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
      InputEvent& m = frame.add(InputKind::Pointer);
      m.phase = e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up;
      m.x = scaled(e.button.x, surface.drawableWidth, surface.windowWidth);
      m.y = scaled(e.button.y, surface.drawableHeight, surface.windowHeight);
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      auto it = std::find_if(fingers_.begin(), fingers_.end(),
                             [&](const auto& f) { return f.first == e.tfinger.fingerId; });
      if (it == fingers_.end()) {
        // A move or lift whose press was not seen has no small id and is dropped.
        if (e.type != SDL_FINGERDOWN) return;
        // Ids stay unique among fingers held together: with 0 and 1 down, lifting 0 and pressing
        // again gives 2. Counting restarts at 0 only once every finger is up.
        fingers_.emplace_back(e.tfinger.fingerId, nextFinger_++);
        it = fingers_.end() - 1;
      }
      InputEvent& t = frame.add(InputKind::Touch);
      t.id = it->second;
      t.phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                : e.type == SDL_FINGERUP ? PointerPhase::Up
                                         : PointerPhase::Move;
      // Erasing invalidates `it`, so the id is copied into the entry first.
      if (e.type == SDL_FINGERUP) fingers_.erase(it);
      if (fingers_.empty()) nextFinger_ = 0;
      // Normalised to the window: drawable pixels straight away.
      t.x = static_cast<int>(std::lround(e.tfinger.x * static_cast<float>(surface.drawableWidth)));
      t.y = static_cast<int>(std::lround(e.tfinger.y * static_cast<float>(surface.drawableHeight)));
      return;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // A device index here; every later controller event carries an instance id.
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        bool known =
            std::any_of(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.instance == id; });
        if (known) {
          // SDL counts opens of the same controller; this close undoes the extra one and leaves
          // the pad already held open.
          SDL_GameControllerClose(c);
        } else {
          pads_.push_back({c, id});
          const char* name = SDL_GameControllerName(c);
          frame.add(InputKind::ControllerAdded).name = name ? name : "unnamed";
        }
      }
      return;
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = std::find_if(pads_.begin(), pads_.end(),
                             [&](const Pad& p) { return p.instance == e.cdevice.which; });
      // A device that was not opened here leaves without an entry, so each ControllerRemoved
      // matches an earlier ControllerAdded.
      if (it != pads_.end()) {
        SDL_GameControllerClose(it->controller);
        pads_.erase(it);
        frame.add(InputKind::ControllerRemoved);
      }
      return;
    }
    case SDL_CONTROLLERAXISMOTION: {
      InputEvent& a = frame.add(InputKind::ControllerAxis);
      a.axis = lookUp(kAxes, e.caxis.axis, ControllerAxis::Other);
      a.value = axisValue(e.caxis.value);
      return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      InputEvent& b = frame.add(InputKind::ControllerButton);
      b.button = lookUp(kButtons, e.cbutton.button, ControllerButton::Other);
      b.down = e.type == SDL_CONTROLLERBUTTONDOWN;
      return;
    }
    case SDL_SENSORUPDATE:
      // Only the sensor opened in the constructor counts. Its first value is in m/s^2: 4.905 gives
      // a tilt of 0.5, and a shake beyond one g is held at 1 or -1.
      if (accel_ && e.sensor.which == SDL_SensorGetInstanceID(accel_))
        frame.add(InputKind::Tilt).value = std::clamp(e.sensor.data[0] / kGravity, -1.0f, 1.0f);
      return;
    default:
      return;
  }
}

}  // namespace engine
