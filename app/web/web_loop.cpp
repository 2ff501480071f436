/*
 * Runs the game in a browser page, one frame per call to frame(). A frame first runs the commands
 * the page has queued, then follows the motion sensors and steps the window loop, and last reports
 * finished saves. Lines from the session and from the loop itself pass through output(), which
 * shows them to the window, prints them for the page and, while a command runs, collects them as
 * its answer. Once the session has ended, frame() closes up a single time and returns false from
 * then on.
 */
#include "app/web/web_loop.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "app/autoplay/autoplay.h"
#include "app/session/session.h"
#include "app/window/window_loop.h"
#include "engine/platform/web/web_platform.h"
#include "engine/roads/road_network.h"
#include "game/state/GameManager.h"

namespace app {
namespace {

// Frames without a sensor reading, after tilt mode began, before the game says that
// tilt follows the keys (about 2 s at 60 fps).
constexpr uint64_t kSensorGraceFrames = 120;
// Frames between looks at the browser's online state.
constexpr uint64_t kReachabilityEvery = 60;

// Three bytes become four letters, so "Man" gives "TWFu". The reserved size rounds up to whole
// groups: 4 bytes need 8 characters.
std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte of 0x80 or more would otherwise widen to a
    // negative number and set the bits above it.
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One byte left over gives two letters and "==", as "M" gives "TQ=="; two bytes give three
  // letters and "=".
  if (i < bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A link as the page can open it: a page shipped with the game (a file address beside
// the scenes) is a page of the site.
std::string pageAddress(const std::string& url) {
  if (url.rfind("file://", 0) != 0) return url;
  return std::filesystem::path(url.substr(7)).filename().string();
}

}  // namespace

// The autoplay's progress text, a line at a time, as JSON lines.
struct WebLoop::Progress : std::streambuf {
  explicit Progress(WebLoop& loop) : loop(loop), stream(this) {}
  // No buffer is set, so each character written to the stream arrives here. Text without a newline
  // stays in `text` until one comes.
  int overflow(int c) override {
    if (c == '\n') {
      loop.put({{"kind", "autoplay"}, {"text", text}});
      text.clear();
    } else if (c != EOF) {
      text += static_cast<char>(c);
    }
    return c;
  }
  WebLoop& loop;
  std::string text;
  std::ostream stream;
};

std::unique_ptr<WebLoop> WebLoop::start(const Options& options) {
  std::unique_ptr<WebLoop> w(new WebLoop);
  w->options_ = options;
  WindowOptions wo;
  wo.fixedDt = options.dt;
  std::string why;
  w->window_ = WindowLoop::open(wo, why);
  if (!w->window_) {
    engine::web::print(nlohmann::json{{"kind", "log"}, {"level", "error"}, {"text", "window: " + why}}.dump());
    return nullptr;
  }
  SessionOptions so;
  so.sceneDir = "/scenes";
  so.dataDir = defaultDataDir();
  so.startScene = options.scene;
  so.seed = options.seed;
  if (options.dt) so.dt = *options.dt;
  so.network = engine::web::online() ? engine::Reachability::LocalArea
                                     : engine::Reachability::NotReachable;
  WebLoop* self = w.get();
  try {
    // The session already writes lines while it is being built, before session_ is set. The
    // callback therefore goes to output(), which does not touch session_, and not to put(), which
    // reads its clock.
    w->session_ = std::make_unique<Session>(
        so, [self](const nlohmann::json& line) { self->output(line); });
  } catch (const std::exception& e) {
    engine::web::print(nlohmann::json{{"kind", "log"}, {"level", "error"}, {"text", e.what()}}.dump());
    return nullptr;
  }
  w->window_->attach(*w->session_);
  if (options.autoplay) {
    w->progress_ = std::make_unique<Progress>(*w);
    w->session_->command("ads autoclose 1");
    // Needs progress_ to exist already, since it writes to that stream.
    w->autoplay_ = std::make_unique<Autoplay>(w->session_->engine(), w->progress_->stream);
    Autoplay* play = w->autoplay_.get();
    Session* session = w->session_.get();
    // The service plays one step per engine frame. When the play is done, asking the platform to
    // quit makes Session::ended() true, and frame() then prints the summary and takes the exit
    // code.
    session->engine().addFrameService([play, session] {
      if (!play->done()) play->step();
      else session->engine().platform().quit();
    });
  }
  return w;
}

WebLoop::~WebLoop() {
  // window_ is null when start() failed to open it and drops the loop half built.
  if (window_) window_->detach();
}

void WebLoop::put(nlohmann::json line) {
  const auto& clock = session_->engine().time();
  line["frame"] = clock.frameCount();
  line["time"] = clock.time();
  line["realtime"] = clock.realtime();
  output(line);
}

void WebLoop::output(const nlohmann::json& line) {
  if (window_) window_->observe(line);
  if (line.value("kind", "") == "event" && line.value("event", "") == "open_url")
    engine::web::openUrl(pageAddress(line.value("url", "")));
  // Invalid UTF-8 is replaced, because the default handler would throw. No indent keeps each
  // object on one line.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  engine::web::print(text);
  if (capture_) capture_->push_back(std::move(text));
}

// Only stores the line; it runs at the start of a later frame(), and the id goes back with the
// answer.
void WebLoop::queue(int id, std::string line) { pending_.push_back({id, std::move(line)}); }

void WebLoop::run(int id, const std::string& line) {
  std::vector<std::string> lines;
  // Points at a local, so it must be cleared before returning; the handlers below turn exceptions
  // into lines and let control reach that point.
  capture_ = &lines;
  try {
    session_->command(line);
    std::istringstream words(line);
    std::string verb, file;
    words >> verb >> file;
    // Reached only if the command did not throw. The file is just a carrier: it is read, removed
    // and sent to the page as a data address.
    if (verb == "screenshot") {
      std::ifstream in(file, std::ios::binary);
      std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::error_code ec;
      std::filesystem::remove(file, ec);
      put({{"kind", "screenshot"}, {"file", file}, {"png", "data:image/png;base64," + base64(png)}});
    }
  } catch (const ScriptError& e) {
    put({{"kind", "error"}, {"command", line}, {"text", e.what()}});
  } catch (const std::exception& e) {
    put({{"kind", "error"}, {"command", line}, {"text", std::string("failed: ") + e.what()}});
  }
  capture_ = nullptr;
  std::string joined = "[";
  // Each entry is JSON text already, so commas and brackets make a valid array; no lines give
  // "[]".
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "," : "") + lines[i];
  joined += "]";
  engine::web::commandDone(id, joined);
}

void WebLoop::followSensors() {
  if (!GameManager::Instance().tilt) return;
  if (!sensorsStarted_) {
    sensorsStarted_ = true;
    sensorsSince_ = frames_;
    engine::web::startSensors();
  }
  float g = 0;
  if (!engine::web::sidewaysTilt(g)) {
    // Counted from the first frame with tilt on, and said once for the whole run.
    if (!noSensorSaid_ && frames_ - sensorsSince_ > kSensorGraceFrames) {
      noSensorSaid_ = true;
      session_->engine().log().info(
          "tilt: no motion sensor answers in this browser; tilt follows the arrow keys");
    }
    return;
  }
  // Compared with the last value sent, not the last one read, so a slow drift still gets through:
  // after sending 0.100, a reading of 0.103 is skipped and 0.106 is sent.
  if (std::fabs(g - sentTilt_) < 0.005f) return;
  sentTilt_ = g;
  char command[32];
  std::snprintf(command, sizeof command, "tilt %.3f", static_cast<double>(g));
  session_->command(command);
}

void WebLoop::reportSaves() {
  engine::web::storageAfterFrame();
  // Catches up one event per finished write: if the count went from 3 to 5 since the last frame,
  // two "saved" lines go out.
  for (int done = engine::web::storageWritesCompleted(); savesReported_ < done; ++savesReported_)
    put({{"kind", "event"}, {"event", "saved"}});
  if (!storageOffSaid_ && engine::web::storageRefused()) {
    storageOffSaid_ = true;
    session_->engine().log().error(
        "saving is off: this browser refuses the game its storage; progress lasts until the "
        "page closes");
  }
}

bool WebLoop::frame() {
  if (ended_) return false;
  // Stops as soon as a command ends the session; the commands behind it stay queued and are
  // answered at the end of this function.
  while (!pending_.empty() && !session_->ended()) {
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    run(p.id, p.line);
  }
  // frames_ starts at 0 for the first call, so the first frame looks too.
  if (frames_ % kReachabilityEvery == 0)
    session_->engine().platform().setReachability(engine::web::online()
                                                      ? engine::Reachability::LocalArea
                                                      : engine::Reachability::NotReachable);
  if (!session_->ended()) {
    followSensors();
    window_->step(*session_);
  }
  // Runs even when a command has just ended the session and no step was taken.
  reportSaves();
  if (++frames_ == 1) engine::web::pageReady();
  if (session_->ended()) {
    // Set first, so that a later call returns at once and the end is not reported twice.
    ended_ = true;
    int code = 0;
    if (autoplay_) {
      autoplay_->printSummary(progress_->stream);
      code = autoplay_->exitCode();
      put({{"kind", "autoplay"}, {"event", "done"}, {"exitCode", code}});
    }
    window_->finish(*session_);
    // Whatever the last frame stored reaches the browser's storage.
    engine::web::storageAfterFrame();
    engine::web::sessionEnded(code);
    // Commands sent after the end still get their answer.
    for (const Pending& p : pending_)
      engine::web::commandDone(p.id, R"([{"kind":"error","text":"the session has ended"}])");
    pending_.clear();
    return false;
  }
  return true;
}

}  // namespace app
