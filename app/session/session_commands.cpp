// The scripted-session commands: one row each (name, usage, word counts, handler).
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <sstream>

#include "app/session/input_lines.h"
#include "app/session/session.h"
#include "engine/ads/ads_sdk.h"
#include "engine/ads/simulated_ad_network.h"
#include "engine/packages/ui.h"
#include "engine/packages/vehicles.h"

namespace app {
namespace {

using Words = std::vector<std::string>;

// Splits at white space and knows no quoting, so a name that holds a space cannot be written as
// one word of a command.
Words words(std::string_view line) {
  Words out;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The whole word must be a number: "1.5x" fails because parsing stops at the x. "inf" and "nan" do
// parse, and the isfinite test is what refuses them. `what` only names the argument in the
// message.
float number(const std::string& w, const char* what) {
  float v = 0;
  const char* end = w.data() + w.size();
  auto [p, ec] = std::from_chars(w.data(), end, v);
  if (ec != std::errc() || p != end || !std::isfinite(v))
    throw ScriptError(std::string("expected a number for ") + what + ", got '" + w + "'");
  return v;
}

// Decimal digits with an optional minus; "10.5" fails at the point, and a value beyond 64 bits
// fails by its error code. Callers check their own narrower range before converting.
long long integer(const std::string& w, const char* what) {
  long long v = 0;
  const char* end = w.data() + w.size();
  auto [p, ec] = std::from_chars(w.data(), end, v);
  if (ec != std::errc() || p != end)
    throw ScriptError(std::string("expected a whole number for ") + what + ", got '" + w + "'");
  return v;
}

// For rows with optional parts: no word count exceeds it, so the handler has to check the tail of
// the line itself.
constexpr size_t kAnyWords = SIZE_MAX;

}  // namespace

// The table is built once, on the first call. The lambdas capture nothing, which lets them convert
// to the plain function pointer in Command, so whatever a handler needs must come through its
// session argument or the words.
std::span<const Session::Command> Session::commands() {
  // Handlers are lambdas of this member, so they reach the session's private parts.
  static const Command table[] = {
      {"wait", "wait SECONDS", 2, 2,
       [](Session& s, const Words& w) { s.wait(number(w[1], "seconds")); }},
      {"frames", "frames N", 2, 2,
       [](Session& s, const Words& w) {
         long long n = integer(w[1], "frames");
         // Checked before the cast, since -1 would turn into 18446744073709551615 frames.
         if (n < 0) throw ScriptError("frames needs 0 or more");
         s.frames(static_cast<uint64_t>(n));
       }},
      {"press", "press SELECTOR", 2, 2,
       [](Session& s, const Words& w) {
         engine::GameObject& o = s.require(w[1]);
         auto* button = o.tryGet<engine::Button>();
         if (!button) throw ScriptError("'" + w[1] + "' has no Button");
         button->press();
       }},
      {"call", "call [SELECTOR] Type.method", 2, 3,
       [](Session& s, const Words& w) {
         engine::Engine& e = *s.engine_;
         // The target is the last word, with or without a selector before it. It is split at the
         // first dot.
         const std::string& target = w.back();
         size_t dot = target.find('.');
         if (dot == std::string::npos)
           throw ScriptError("expected Type.method, got '" + target + "'");
         std::string type = target.substr(0, dot), method = target.substr(dot + 1);
         if (!e.registry().find(type)) throw ScriptError("no component type '" + type + "'");
         // Without a selector, "call Foo.bar" becomes select("@Foo"), the first active object
         // carrying that type.
         engine::GameObject* o = w.size() == 3 ? &s.require(w[1]) : s.select("@" + type);
         if (!o) throw ScriptError("no active object carries " + type);
         // Looked up again because a selector given by the script may name an object without this
         // component.
         engine::Component* c = o->findComponent(type);
         if (!c) throw ScriptError("'" + o->name() + "' has no " + type);
         // Tested before the call, so a mistyped method stops the script with a message that names
         // it.
         if (!c->type().method(method))
           throw ScriptError(type + " has no operation '" + method + "'");
         e.callMethod(*c, method, "script");
       }},
      {"key", "key NAME down|up", 3, 3,
       [](Session& s, const Words& w) {
         if (w[2] == "down") s.engine_->input().keyDown(w[1]);
         else if (w[2] == "up") s.engine_->input().keyUp(w[1]);
         else throw ScriptError("key needs down or up");
       }},
      {"touch", "touch ID X Y began|moved|stationary|ended", 5, 5,
       [](Session& s, const Words& w) {
         static const std::pair<const char*, engine::TouchPhase> phases[] = {
             {"began", engine::TouchPhase::Began}, {"moved", engine::TouchPhase::Moved},
             {"stationary", engine::TouchPhase::Stationary}, {"ended", engine::TouchPhase::Ended}};
         const engine::TouchPhase* phase = nullptr;
         for (const auto& [name, p] : phases)
           if (w[4] == name) phase = &p;
         if (!phase) throw ScriptError("touch phase must be began, moved, stationary or ended");
         long long id = integer(w[1], "finger id");
         // Tested while still 64 bits wide, because the conversion to int below would change a
         // larger id without notice.
         if (id < INT_MIN || id > INT_MAX) throw ScriptError("the finger id does not fit 32 bits");
         // The coordinates are parsed before touch() is entered, so a bad number throws without a
         // half-reported touch.
         s.engine_->input().touch(static_cast<int>(id), {number(w[2], "x"), number(w[3], "y")},
                                  *phase);
       }},
      {"mouse", "mouse X Y down|move|up", 4, 4,
       [](Session& s, const Words& w) {
         engine::Input& in = s.engine_->input();
         engine::Vec2 p{number(w[1], "x"), number(w[2], "y")};
         if (w[3] == "down") in.mouseDown(p);
         else if (w[3] == "move") in.mouseMove(p);
         else if (w[3] == "up") in.mouseUp(p);
         else throw ScriptError("mouse needs down, move or up");
       }},
      {"tilt", "tilt X", 2, 2,
       [](Session& s, const Words& w) { s.engine_->input().setTilt(number(w[1], "tilt")); }},
      {"drive", "drive THROTTLE STEER BRAKE", 4, 4,
       [](Session& s, const Words& w) {
         // Limits each of the three values to -1..1, the brake included: "drive 2 -0.5 1" holds 1,
         // -0.5 and 1.
         auto clamp = [](float v) { return std::max(-1.0f, std::min(1.0f, v)); };
         // The lowest of the seam's writers: held until the next `drive`.
         s.engine_->drive().hold(engine::DriveSource::Script, clamp(number(w[1], "throttle")),
                                 clamp(number(w[2], "steer")), clamp(number(w[3], "brake")));
       }},
      {"enter", "enter SELECTOR TRIGGER", 3, 3,
       [](Session& s, const Words& w) {
         // The object itself or its first descendant with a collider stands for each selector. The
         // entry is reported to the physics directly, so the script need not move the two together
         // first.
         engine::Collider& a = s.colliderOf(s.require(w[1]), w[1]);
         engine::Collider& b = s.colliderOf(s.require(w[2]), w[2]);
         s.engine_->physics().reportTriggerEnter(a, b);
       }},
      {"collide", "collide SELECTOR OTHER", 3, 3,
       [](Session& s, const Words& w) {
         engine::Collider& a = s.colliderOf(s.require(w[1]), w[1]);
         engine::Collider& b = s.colliderOf(s.require(w[2]), w[2]);
         s.engine_->physics().reportCollision(a, b);
       }},
      {"spawn", "spawn NAME [tag TAG] [at X Y Z]", 2, kAnyWords,
       [](Session& s, const Words& w) {
         std::string tag = "Untagged";
         engine::Vec3 at{};
         // The parts may come in either order, and a repeated one overrides the earlier. For
         // "spawn Box at 1 2 3 tag Cargo", i goes from 2 to 6 to 8 and the loop ends. A part short
         // of its values falls through to the usage error.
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
         // Created only after every word has been parsed, so a refused line leaves no object
         // behind.
         engine::GameObject& o = s.engine_->createObject(w[1]);
         o.setTag(tag);
         o.transform().setPosition(at);
         // With a collider of its own, the object can be named in `enter` and `collide`.
         o.addComponent<engine::Collider>();
       }},
      {"net", "net none|carrier|lan", 2, 2,
       [](Session& s, const Words& w) {
         // In the browser the loop sets reachability again every 60 frames, so there this value
         // holds only until the next look.
         engine::Platform& p = s.engine_->platform();
         if (w[1] == "none") p.setReachability(engine::Reachability::NotReachable);
         else if (w[1] == "carrier") p.setReachability(engine::Reachability::Carrier);
         else if (w[1] == "lan") p.setReachability(engine::Reachability::LocalArea);
         else throw ScriptError("net needs none, carrier or lan");
       }},
      {"prefs", "prefs set KEY int|float VALUE", 5, 5,
       [](Session& s, const Words& w) {
         if (w[1] != "set") throw ScriptError("usage: prefs set KEY int|float VALUE");
         engine::Store& store = s.engine_->store();
         if (w[3] == "int") {
           long long v = integer(w[4], "value");
           // Refused rather than cut down, so the script never stores a number other than the one
           // it wrote.
           if (v < INT32_MIN || v > INT32_MAX) throw ScriptError("the value does not fit 32 bits");
           store.setInt(w[2], static_cast<int32_t>(v));
         } else if (w[3] == "float") {
           store.setFloat(w[2], number(w[4], "value"));
         } else {
           throw ScriptError("prefs set needs int or float");
         }
       }},
      {"ads", "ads fill on|off | latency S | autoclose S | close | reward | fail-show", 2,
       kAnyWords,
       [](Session& s, const Words& w) {
         if (s.ads_) {
           // Only the words after "ads" are handed over. An empty answer means the command was
           // accepted; any other text becomes the script error.
           std::string problem = s.ads_->control({w.begin() + 1, w.end()});
           if (!problem.empty()) throw ScriptError(problem);
         }
       }},
      {"dump", "dump [SELECTOR]", 1, 2,
       [](Session& s, const Words& w) {
         // dump() treats an unmatched selector like none at all, so without this test a mistyped
         // name would not be reported.
         if (w.size() == 2 && !s.select(w[1]))
           throw ScriptError("no active object matches '" + w[1] + "'");
         s.put(s.dump(w.size() == 2 ? w[1] : ""));
       }},
      {"screenshot", "screenshot FILE", 2, 2,
       [](Session& s, const Words& w) {
         // Set beforehand because without a host the call is skipped, and this is then the text
         // the script sees.
         std::string error = "this run draws nothing (no window and no offscreen GL context)";
         if (!s.host_ || !s.host_->screenshot(w[1], error))
           throw ScriptError("screenshot: " + error);
       }},
      {"focus", "focus left|right|up|down|press", 2, 2,
       [](Session& s, const Words& w) {
         struct Way {
           const char* name;
           int dx, dy;
         };
         // Up is dy -1, and a press is passed on as the step 0, 0.
         static constexpr Way kWays[] = {
             {"left", -1, 0}, {"right", 1, 0}, {"up", 0, -1}, {"down", 0, 1}, {"press", 0, 0}};
         const Way* way = nullptr;
         for (const Way& k : kWays)
           if (w[1] == k.name) way = &k;
         if (!way) throw ScriptError("usage: focus left|right|up|down|press");
         std::string error = "this run lays out no screens (no window and no --screens)";
         if (!s.host_ || !s.host_->focus(way->dx, way->dy, error))
           throw ScriptError("focus: " + error);
       }},
      {"input", "input key|pointer|touch|tilt|axis|button|controller|focus|resized|quit ...", 2, 6,
       [](Session& s, const Words& w) { s.input_.events.push_back(parseInputLine(w)); }},
      {"quit", "quit", 1, 1, [](Session& s, const Words&) { s.quit_ = true; }},
  };
  return table;
}

void Session::command(std::string_view rawLine) {
  // Without a '#', find() returns npos and the whole line is kept. The cut is made at the first
  // '#' wherever it stands, so no argument can contain one.
  std::string_view line = rawLine.substr(0, rawLine.find('#'));
  Words w = words(line);
  if (w.empty()) return;
  // Successive `input` lines gather into one frame, and the first other command closes it, even
  // one that turns out to be unknown. Blank and comment lines have returned already, so they do
  // not split a frame.
  if (w[0] != "input") deliverInput();
  for (const Command& c : commands()) {
    if (c.name != w[0]) continue;
    // "drive 1 0" has 3 words against a minimum of 4, so it is refused before its handler runs.
    // That is why handlers may index up to minWords - 1 unchecked.
    if (w.size() < c.minWords || w.size() > c.maxWords)
      throw ScriptError("usage: " + std::string(c.usage));
    c.run(*this, w);
    return;
  }
  throw ScriptError("unknown command '" + w[0] + "'");
}

}  // namespace app
