/*
 * Hands the game's requests to the page's JavaScript functions and turns the browser's sensor
 * events into a tilt. The event callbacks only store their latest readings in one shared struct;
 * sidewaysTilt() works out the answer from them when asked, so it has nothing to give until
 * startSensors() has run and an event has arrived.
 */
#include "engine/platform/web/web_platform.h"

#include <emscripten/html5.h>

#include <cmath>
#include <string>

// The JavaScript side (web_platform.js).
extern "C" {
void relayhaul_js_print(const char* line);
void relayhaul_js_command_done(int id, const char* lines);
void relayhaul_js_open_url(const char* url);
int relayhaul_js_online();
int relayhaul_js_screen_angle();
void relayhaul_js_want_sensors();
void relayhaul_js_storage_after_frame();
int relayhaul_js_storage_writes();
int relayhaul_js_storage_refused();
void relayhaul_js_page_ready();
void relayhaul_js_session_ended(int code);
}

namespace engine::web {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGravity = 9.80665;  // m/s^2

struct Sensors {
  bool listening = false;
  bool orientation = false, motion = false;  // a reading has come
  double beta = 0, gamma = 0;                // degrees
  double gx = 0, gy = 0;                     // m/s^2 with gravity, device axes
} sensors;

EM_BOOL onOrientation(int, const EmscriptenDeviceOrientationEvent* e, void*) {
  sensors.beta = e->beta;
  sensors.gamma = e->gamma;
  sensors.orientation = true;
  return EM_FALSE;
}

EM_BOOL onMotion(int, const EmscriptenDeviceMotionEvent* e, void*) {
  // An event without gravity readings is skipped, so the last good reading stays in use.
  if (!(e->supportedFields & EMSCRIPTEN_DEVICE_MOTION_EVENT_SUPPORTS_ACCELERATION_INCLUDING_GRAVITY))
    return EM_FALSE;
  sensors.gx = e->accelerationIncludingGravityX;
  sensors.gy = e->accelerationIncludingGravityY;
  sensors.motion = true;
  return EM_FALSE;
}

// A string_view need not end in a null, which the JavaScript side needs to find the end. The copy
// lives until the call it is passed to returns.
std::string terminated(std::string_view s) { return std::string(s); }

}  // namespace

void print(std::string_view line) { relayhaul_js_print(terminated(line).c_str()); }

void commandDone(int id, std::string_view linesJson) {
  relayhaul_js_command_done(id, terminated(linesJson).c_str());
}

void openUrl(std::string_view url) { relayhaul_js_open_url(terminated(url).c_str()); }

bool online() { return relayhaul_js_online() != 0; }

void startSensors() {
  // Later calls stop here, so the callbacks are set and the page is asked only once.
  if (sensors.listening) return;
  sensors.listening = true;
  emscripten_set_deviceorientation_callback(nullptr, EM_FALSE, onOrientation);
  emscripten_set_devicemotion_callback(nullptr, EM_FALSE, onMotion);
  relayhaul_js_want_sensors();
}

// The angle is first brought into 0..359, so -90 counts as 270. Orientation is preferred once it
// has reported; motion is the fallback. With neither, `g` is left untouched.
bool sidewaysTilt(float& g) {
  // The screen turned by `angle` (0, 90, 180, 270) from the device's natural way up.
  const int angle = ((relayhaul_js_screen_angle() % 360) + 360) % 360;
  if (sensors.orientation) {
    // Portrait: the sideways tilt is gamma; landscape: beta, signed by the turn.
    double degrees = angle == 0     ? sensors.gamma
                     : angle == 90  ? sensors.beta
                     : angle == 180 ? -sensors.gamma
                                    : -sensors.beta;
    // Upright with gamma at 30 degrees this gives sin(30) = 0.5 g.
    g = static_cast<float>(std::sin(degrees * kPi / 180.0));
  } else if (sensors.motion) {
    // Gravity along the screen's x axis; a right side down reads negative.
    const double a = angle * kPi / 180.0;
    // At angle 90 this leaves -gy, so a gy of 4.9 ends as about 0.5 g.
    const double screenX = sensors.gx * std::cos(a) - sensors.gy * std::sin(a);
    g = static_cast<float>(-screenX / kGravity);
  } else {
    return false;
  }
  // Shaking adds to gravity, so a motion reading can pass 1 g.
  g = std::fmax(-1.0f, std::fmin(1.0f, g));
  return true;
}

void storageAfterFrame() { relayhaul_js_storage_after_frame(); }
int storageWritesCompleted() { return relayhaul_js_storage_writes(); }
bool storageRefused() { return relayhaul_js_storage_refused() != 0; }
void pageReady() { relayhaul_js_page_ready(); }
void sessionEnded(int exitCode) { relayhaul_js_session_ended(exitCode); }

}  // namespace engine::web
