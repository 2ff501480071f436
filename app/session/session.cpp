#include "app/session/session.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "app/session/dump.h"
#include "engine/ads/ads_sdk.h"
#include "engine/ads/simulated_ad_network.h"
#include "engine/packages/ui.h"
#include "engine/packages/vehicles.h"
#include "game/game.h"

namespace app {
namespace {

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

float number(const std::string& w, const char* what) {
  float v = 0;
  const char* end = w.data() + w.size();
  auto [p, ec] = std::from_chars(w.data(), end, v);
  if (ec != std::errc() || p != end || !std::isfinite(v))
    throw ScriptError(std::string("expected a number for ") + what + ", got '" + w + "'");
  return v;
}

long long integer(const std::string& w, const char* what) {
  long long v = 0;
  const char* end = w.data() + w.size();
  auto [p, ec] = std::from_chars(w.data(), end, v);
  if (ec != std::errc() || p != end)
    throw ScriptError(std::string("expected a whole number for ") + what + ", got '" + w + "'");
  return v;
}

void expectCount(const std::vector<std::string>& w, size_t n, const char* usage) {
  if (w.size() != n) throw ScriptError(std::string("usage: ") + usage);
}

}  // namespace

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
  for (auto& [level, text] : earlyLines) engine_->log().write(level, text);
  storeLog_.addSink([this](engine::LogLevel l, std::string_view t) { engine_->log().write(l, t); });
  ads_ = std::make_unique<engine::SimulatedAdNetwork>(*engine_);
  engine_->setAds(ads_.get());
  engine_->loadStartScene(options_.startScene);
}

Session::~Session() = default;

void Session::put(nlohmann::json line) {
  const engine::Clock& c = engine_->time();
  line["frame"] = c.frameCount();
  line["time"] = c.time();
  line["realtime"] = c.realtime();
  lines_.push_back(line);
  if (output_) output_(lines_.back());
}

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

engine::VehicleController* Session::drivenVehicle() const {
  engine::VehicleController* driven = nullptr;
  if (auto* cam = engine_->findComponent<engine::VehicleCamera>())
    if (engine::GameObject* t = cam->target.get()) driven = t->tryGet<engine::VehicleController>();
  if (!driven) driven = engine_->findComponent<engine::VehicleController>();
  return driven;
}

void Session::step() { frame(options_.dt); }

void Session::frame(float realDelta) {
  if (host_) host_->beforeFrame(*this);
  if (drive_.set) {
    // Held inputs go to whichever vehicle the camera follows.
    if (engine::VehicleController* driven = drivenVehicle()) {
      driven->throttle = drive_.throttle;
      driven->steer = drive_.steer;
      driven->brake = drive_.brake;
    }
  }
  engine_->frame(realDelta);
  if (host_) host_->afterFrame(*this);
}

void Session::frames(uint64_t n) {
  for (uint64_t i = 0; i < n && !ended(); ++i) step();
}

void Session::wait(double seconds) {
  // The frames whose real time covers `seconds`.
  auto n = static_cast<uint64_t>(std::ceil(seconds / options_.dt - 1e-6));
  frames(n);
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
  while (o && slash != std::string_view::npos) {
    size_t next = selector.find('/', slash + 1);
    std::string_view part = selector.substr(slash + 1, next == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : next - slash - 1);
    engine::GameObject* child = nullptr;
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

void Session::command(std::string_view rawLine) {
  std::string_view line = rawLine.substr(0, rawLine.find('#'));
  std::vector<std::string> w = words(line);
  if (w.empty()) return;
  const std::string& op = w[0];
  engine::Engine& e = *engine_;

  if (op == "wait") {
    expectCount(w, 2, "wait SECONDS");
    float s = number(w[1], "seconds");
    if (s < 0) throw ScriptError("wait needs seconds of 0 or more");
    wait(s);
  } else if (op == "frames") {
    expectCount(w, 2, "frames N");
    long long n = integer(w[1], "frames");
    if (n < 0) throw ScriptError("frames needs 0 or more");
    frames(static_cast<uint64_t>(n));
  } else if (op == "press") {
    expectCount(w, 2, "press SELECTOR");
    engine::GameObject& o = require(w[1]);
    auto* button = o.tryGet<engine::Button>();
    if (!button) throw ScriptError("'" + w[1] + "' has no Button");
    button->press();
  } else if (op == "call") {
    if (w.size() != 2 && w.size() != 3) throw ScriptError("usage: call [SELECTOR] Type.method");
    const std::string& target = w.back();
    size_t dot = target.find('.');
    if (dot == std::string::npos) throw ScriptError("expected Type.method, got '" + target + "'");
    std::string type = target.substr(0, dot), method = target.substr(dot + 1);
    if (!e.registry().find(type)) throw ScriptError("no component type '" + type + "'");
    engine::GameObject* o = w.size() == 3 ? &require(w[1]) : select("@" + type);
    if (!o) throw ScriptError("no active object carries " + type);
    engine::Component* c = o->findComponent(type);
    if (!c) throw ScriptError("'" + o->name() + "' has no " + type);
    if (!c->type().method(method)) throw ScriptError(type + " has no operation '" + method + "'");
    e.callMethod(*c, method, "script");
  } else if (op == "key") {
    expectCount(w, 3, "key NAME down|up");
    if (w[2] == "down") e.input().keyDown(w[1]);
    else if (w[2] == "up") e.input().keyUp(w[1]);
    else throw ScriptError("key needs down or up");
  } else if (op == "touch") {
    expectCount(w, 5, "touch ID X Y began|moved|stationary|ended");
    static const std::pair<const char*, engine::TouchPhase> phases[] = {
        {"began", engine::TouchPhase::Began}, {"moved", engine::TouchPhase::Moved},
        {"stationary", engine::TouchPhase::Stationary}, {"ended", engine::TouchPhase::Ended}};
    const engine::TouchPhase* phase = nullptr;
    for (const auto& [name, p] : phases)
      if (w[4] == name) phase = &p;
    if (!phase) throw ScriptError("touch phase must be began, moved, stationary or ended");
    e.input().touch(static_cast<int>(integer(w[1], "finger id")),
                    {number(w[2], "x"), number(w[3], "y")}, *phase);
  } else if (op == "mouse") {
    expectCount(w, 4, "mouse X Y down|move|up");
    engine::Vec2 p{number(w[1], "x"), number(w[2], "y")};
    if (w[3] == "down") e.input().mouseDown(p);
    else if (w[3] == "move") e.input().mouseMove(p);
    else if (w[3] == "up") e.input().mouseUp(p);
    else throw ScriptError("mouse needs down, move or up");
  } else if (op == "tilt") {
    expectCount(w, 2, "tilt X");
    e.input().setTilt(number(w[1], "tilt"));
  } else if (op == "drive") {
    expectCount(w, 4, "drive THROTTLE STEER BRAKE");
    auto clamp = [](float v) { return std::max(-1.0f, std::min(1.0f, v)); };
    drive_ = {clamp(number(w[1], "throttle")), clamp(number(w[2], "steer")),
              clamp(number(w[3], "brake")), true};
  } else if (op == "enter" || op == "collide") {
    expectCount(w, 3, op == "enter" ? "enter SELECTOR TRIGGER" : "collide SELECTOR OTHER");
    engine::Collider& a = colliderOf(require(w[1]), w[1]);
    engine::Collider& b = colliderOf(require(w[2]), w[2]);
    if (op == "enter") e.physics().reportTriggerEnter(a, b);
    else e.physics().reportCollision(a, b);
  } else if (op == "spawn") {
    if (w.size() < 2) throw ScriptError("usage: spawn NAME [tag TAG] [at X Y Z]");
    std::string tag = "Untagged";
    engine::Vec3 at{};
    for (size_t i = 2; i < w.size();) {
      if (w[i] == "tag" && i + 1 < w.size()) {
        tag = w[i + 1];
        i += 2;
      } else if (w[i] == "at" && i + 3 < w.size()) {
        at = {number(w[i + 1], "x"), number(w[i + 2], "y"), number(w[i + 3], "z")};
        i += 4;
      } else {
        throw ScriptError("usage: spawn NAME [tag TAG] [at X Y Z]");
      }
    }
    engine::GameObject& o = e.createObject(w[1]);
    o.setTag(tag);
    o.transform().setPosition(at);
    o.addComponent<engine::Collider>();
  } else if (op == "net") {
    expectCount(w, 2, "net none|carrier|lan");
    if (w[1] == "none") e.platform().setReachability(engine::Reachability::NotReachable);
    else if (w[1] == "carrier") e.platform().setReachability(engine::Reachability::Carrier);
    else if (w[1] == "lan") e.platform().setReachability(engine::Reachability::LocalArea);
    else throw ScriptError("net needs none, carrier or lan");
  } else if (op == "prefs") {
    expectCount(w, 5, "prefs set KEY int|float VALUE");
    if (w[1] != "set") throw ScriptError("usage: prefs set KEY int|float VALUE");
    if (w[3] == "int") {
      long long v = integer(w[4], "value");
      if (v < INT32_MIN || v > INT32_MAX) throw ScriptError("the value does not fit 32 bits");
      e.store().setInt(w[2], static_cast<int32_t>(v));
    } else if (w[3] == "float") {
      e.store().setFloat(w[2], number(w[4], "value"));
    } else {
      throw ScriptError("prefs set needs int or float");
    }
  } else if (op == "ads") {
    if (w.size() < 2) throw ScriptError("usage: ads fill on|off | latency S | autoclose S | close | reward | fail-show");
    if (engine::AdsSdk* ads = e.ads()) {
      std::string problem = ads->control({w.begin() + 1, w.end()});
      if (!problem.empty()) throw ScriptError(problem);
    }
  } else if (op == "dump") {
    if (w.size() > 2) throw ScriptError("usage: dump [SELECTOR]");
    if (w.size() == 2 && !select(w[1])) throw ScriptError("no active object matches '" + w[1] + "'");
    put(dump(w.size() == 2 ? w[1] : ""));
  } else if (op == "screenshot") {
    expectCount(w, 2, "screenshot FILE");
    std::string error = "this run draws nothing (no window and no offscreen GL context)";
    if (!host_ || !host_->screenshot(w[1], error)) throw ScriptError("screenshot: " + error);
  } else if (op == "quit") {
    quit_ = true;
  } else {
    throw ScriptError("unknown command '" + op + "'");
  }
}

nlohmann::json Session::dump(std::string_view selector) const {
  nlohmann::json d = dumpState(*engine_, selector.empty() ? nullptr : select(selector));
  d["kind"] = "state";
  return d;
}

int Session::runScript(std::istream& script, std::ostream& errors) {
  std::string line;
  for (int number = 1; !ended() && std::getline(script, line); ++number) {
    try {
      command(line);
    } catch (const ScriptError& err) {
      errors << "script line " << number << ": " << err.what() << "\n";
      return 2;
    }
  }
  return 0;
}

}  // namespace app
