/*
 * Runs one headless game: builds the engine with its store, log and simulated ads, advances it
 * frame by frame, and turns log lines, events and dumps into JSON lines. The order inside the
 * constructor matters, because the store opens before the engine and its first reports have to
 * wait until the engine's log has a sink. A frame delivers the queued input events first, then
 * runs the engine between the host's two hooks. Scripts are read a line at a time, and selectors
 * are resolved against the live scene on each use.
 */
#include "app/session/session.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>

#include "app/session/input_replay.h"
#include "app/session/dump.h"
#include "engine/ads/simulated_ad_network.h"
#include "engine/packages/vehicles.h"
#include "game/game.h"

namespace app {

// RELAYHAUL_SCENES is taken as it stands, while a folder found from the executable counts only if
// it holds 0_MainMenu.json. For /opt/app/bin/game the order is /opt/app/bin/scenes,
// /opt/app/scenes, then /opt/app/share/relayhaul/scenes.
std::filesystem::path defaultSceneDir() {
  if (const char* env = std::getenv("RELAYHAUL_SCENES")) return env;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Beside the binary (a build tree), or where `cmake --install` puts them.
    for (auto dir : {exe.parent_path() / "scenes", exe.parent_path().parent_path() / "scenes",
                     exe.parent_path().parent_path() / "share/relayhaul/scenes"})
      if (std::filesystem::exists(dir / "0_MainMenu.json")) return dir;
  }
#ifdef RELAYHAUL_INSTALL_SCENES
  if (std::filesystem::exists(std::filesystem::path(RELAYHAUL_INSTALL_SCENES) / "0_MainMenu.json"))
    return RELAYHAUL_INSTALL_SCENES;
#endif
  return RELAYHAUL_SOURCE_SCENES;
}

// A variable that is set but empty counts as unset. With neither one, the folder is relative to
// the working directory.
std::filesystem::path defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "relayhaul";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local/share/relayhaul";
  return std::filesystem::path(".relayhaul");
}

Session::Session(SessionOptions options, Output output)
    : options_(std::move(options)), output_(std::move(output)) {
  game::resetProcessState();
  engine::EngineConfig config;
  config.sceneDir = options_.sceneDir.empty() ? defaultSceneDir() : options_.sceneDir;
  config.registerComponents = &game::registerComponents;
  // The store's own error lines (a damaged file set aside) must reach the output too,
  // though the store opens before the engine exists.
  std::vector<std::pair<engine::LogLevel, std::string>> earlyLines;
  int early = storeLog_.addSink(
      [&](engine::LogLevel l, std::string_view t) { earlyLines.emplace_back(l, t); });
  if (options_.dataDir) config.store = engine::Store::open(*options_.dataDir, storeLog_);
  // This sink holds a reference to the local earlyLines, so it must go before the constructor
  // returns.
  storeLog_.removeSink(early);
  engine_ = std::make_unique<engine::Engine>(std::move(config));
  engine_->seedRandom(options_.seed);
  engine_->platform().setReachability(options_.network ? *options_.network
                                                       : engine::Platform::detectReachability());
  engine_->log().addSink([this](engine::LogLevel level, std::string_view text) {
    put({{"kind", "log"}, {"level", level == engine::LogLevel::Error ? "error" : "info"},
         {"text", text}});
  });
  engine_->setEventSink([this](const nlohmann::json& e) { put(e); });
  // Written only now, because the sink that carries them to the output had to be in place first.
  for (auto& [level, text] : earlyLines) engine_->log().write(level, text);
  storeLog_.addSink([this](engine::LogLevel l, std::string_view t) { engine_->log().write(l, t); });
  // Writes that failed are saved as soon as the store lets them.
  engine_->addFrameService([this] { engine_->store().retryPending(); });
  ads_ = std::make_unique<engine::SimulatedAdNetwork>(*engine_);
  engine_->setAds(ads_.get());
  // Comes last, so that lines and events made while the scene loads find the sinks and the ad
  // network ready.
  engine_->loadStartScene(options_.startScene);
}

Session::~Session() = default;

// Takes the line by value, so the stamps go on this copy. It reads the engine's clock and
// therefore needs engine_ to be set.
void Session::put(nlohmann::json line) {
  const engine::Clock& c = engine_->time();
  line["frame"] = c.frameCount();
  line["time"] = c.time();
  line["realtime"] = c.realtime();
  if (output_) output_(line);
  if (options_.keepLines == 0) return;
  // Dropping the older half at once keeps the cost per line constant.
  if (lines_.size() >= options_.keepLines)
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(
                                                      lines_.size() - options_.keepLines / 2));
  // With keepLines 100, the 101st line first drops the oldest 50 and leaves 51 held; from then on
  // the count moves between 51 and 100.
  lines_.push_back(std::move(line));
}

// Returns copies, and searches only the lines still kept, so with keepLines 0 the result is empty.
std::vector<nlohmann::json> Session::linesOf(std::string_view kind) const {
  std::vector<nlohmann::json> out;
  for (const auto& l : lines_)
    if (l.value("kind", "") == kind) out.push_back(l);
  return out;
}

bool Session::ended() const {
  return quit_ || engine_->platform().quitRequested() ||
         (options_.maxFrames && engine_->time().frameCount() >= options_.maxFrames);
}

engine::VehicleController* Session::drivenVehicle() const { return engine_->drivenVehicle(); }

void Session::step() { frame(options_.dt); }

void Session::deliverInput() {
  if (input_.events.empty()) return;
  // Playing from a second buffer leaves input_ empty, so a deliverInput() call made by one of
  // those commands returns at once instead of playing the same events again.
  std::swap(input_, playing_);  // the commands it makes are lines too
  input_.clear();
  if (!replay_) replay_ = std::make_unique<InputReplay>(*this);
  replay_->play(playing_);
  playing_.clear();
}

void Session::frame(float realDelta) {
  deliverInput();
  if (host_) host_->beforeFrame(*this);
  engine_->frame(realDelta);
  if (host_) host_->afterFrame(*this);
}

// ended() is asked before each frame, so a quit in the middle of a long run stops it there.
void Session::frames(uint64_t n) {
  for (uint64_t i = 0; i < n && !ended(); ++i) step();
}

void Session::wait(double seconds) {
  // The frames whose real time covers `seconds`; a count that does not fit a frame
  // counter is refused before it is converted.
  if (!std::isfinite(seconds)) throw ScriptError("wait needs a finite number of seconds");
  if (seconds < 0) throw ScriptError("wait needs seconds of 0 or more");
  // The small allowance drops a rounding excess that would otherwise cost a whole extra frame. At
  // 1/60 s, wait 1 gives about 59.999997 and rounds up to 60, and wait 0.01 gives about 0.6 and
  // rounds up to 1.
  double n = std::ceil(seconds / options_.dt - 1e-6);
  // Written as a negation so that NaN, which 0 / 0 gives at a step of 0, is refused as well.
  if (!(n < 0x1p63))
    throw ScriptError("wait of " + std::to_string(seconds) + " s is too many frames at a step of " +
                      std::to_string(options_.dt) + " s");
  frames(n > 0 ? static_cast<uint64_t>(n) : 0);
}

engine::GameObject* Session::select(std::string_view selector) const {
  if (selector.empty()) return nullptr;
  if (selector[0] == '@') {
    std::string_view type = selector.substr(1);
    for (engine::GameObject* o : engine_->objects())
      if (o->activeInHierarchy() && o->findComponent(type)) return o;
    return nullptr;
  }
  size_t slash = selector.find('/');
  if (slash == std::string_view::npos) return engine_->findActive(selector);
  // A path: the first segment names an active object, the rest its descendants.
  engine::GameObject* o = engine_->findActive(selector.substr(0, slash));
  // For "Canvas/Menu/Play" the first pass looks for "Menu" between the slashes at 6 and 11; the
  // second finds no further slash, takes "Play" as the rest and ends the loop.
  while (o && slash != std::string_view::npos) {
    size_t next = selector.find('/', slash + 1);
    std::string_view part = selector.substr(slash + 1, next == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : next - slash - 1);
    engine::GameObject* child = nullptr;
    // Children need only be alive, not active, so a path can reach a switched-off child. Among
    // children of the same name the first wins.
    for (engine::GameObject* c : o->children())
      if (c->isAlive() && c->name() == part) {
        child = c;
        break;
      }
    o = child;
    slash = next;
  }
  return o;
}

engine::GameObject& Session::require(std::string_view selector) const {
  if (engine::GameObject* o = select(selector)) return *o;
  throw ScriptError("no active object matches '" + std::string(selector) + "'");
}

engine::Collider& Session::colliderOf(engine::GameObject& object, std::string_view selector) const {
  if (auto* c = object.tryGet<engine::Collider>()) return *c;
  // Depth first, in child order: the children go on the stack reversed, so A is popped before its
  // sibling B, and A's descendants are searched before B too.
  std::vector<engine::GameObject*> stack(object.children().rbegin(), object.children().rend());
  while (!stack.empty()) {
    engine::GameObject* o = stack.back();
    stack.pop_back();
    if (o->isAlive())
      if (auto* c = o->tryGet<engine::Collider>()) return *c;
    stack.insert(stack.end(), o->children().rbegin(), o->children().rend());
  }
  throw ScriptError("'" + std::string(selector) + "' has no collider");
}

// An unmatched selector gives null just as an empty one does, so a caller that cares must check
// the match first, as the dump command does. The extension runs last and sees the finished object.
nlohmann::json Session::dump(std::string_view selector) const {
  nlohmann::json d = dumpState(*engine_, selector.empty() ? nullptr : select(selector));
  d["kind"] = "state";
  if (dumpExtension_) dumpExtension_(d);
  return d;
}

// Stops at the first line that throws ScriptError; other exceptions pass through to the caller.
// Blank and comment lines count towards the line number.
int Session::runScript(std::istream& script, std::ostream& errors) {
  std::string line;
  for (int number = 1; !ended() && std::getline(script, line); ++number) {
    try {
      command(line);
    } catch (const ScriptError& err) {
      errors << "script line " << number << ": " << err.what() << "\n";
      errors.flush();
      return 2;
    }
    // A program driving the game in a closed loop reads each answer before it
    // writes its next line.
    std::fflush(stdout);
    std::cout.flush();
  }
  deliverInput();  // the script's last input frame
  return 0;
}

}  // namespace app
