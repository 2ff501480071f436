// relayhaul: the game's executable. Headless runs play scripted sessions; see --help.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/autoplay/autoplay.h"
#include "app/map/map_picture.h"
#include "app/session/demo.h"
#include "app/session/session.h"
#include "app/window/icon.h"
#include "app/window/offscreen_host.h"
#include "app/window/window_loop.h"

namespace {

const char* kUsage = R"(Relay Haul - a delivery-driving game.

usage: relayhaul [--headless] [--data-dir DIR] [--script FILE|-] [--jsonl] [--dt SECONDS]
                 [--scene NAME] [--max-frames N] [--seed N] [--autoplay] [--demo]
                 [--scenes DIR] [--record FILE] [--screens WxH] [--map FILE.png]

  --headless      no window and no audio device; time advances by --dt per frame
  --data-dir DIR  where saved progress lives (default: $XDG_DATA_HOME/relayhaul)
  --script FILE   run the scripted session in FILE ('-' reads standard input)
  --jsonl         standard output carries one JSON object per line, nothing else
  --dt SECONDS    real time per frame, a decimal or a fraction (default 1/60)
  --scene NAME    start in this scene (default 0_MainMenu)
  --max-frames N  stop after N frames
  --seed N        seed of the game's random numbers
  --demo          play the built-in demo session
  --autoplay      the game plays itself through every unlocked level
  --scenes DIR    read scene files from DIR
  --record FILE   write what the player does in the window as a script that
                  `relayhaul --headless --script FILE` replays (FILE must be new)
  --screens WxH   headless: keep the game's screens laid out for a WxH window, so
                  `mouse` and `touch` press their buttons (a recording's replay)
  --write-icon F  write the game's icon as a PNG and exit
  --map FILE.png  draw the gameplay map from above (roads, legs, hazards) and exit

Without --headless the game opens a window; with no display it says so and plays
headless. Settings: $XDG_CONFIG_HOME/relayhaul/settings.json.
Exit codes: 0 done; 1 the game could not run (a scene, the store, a file); 2 a bad
option or script line; 3 the recording is incomplete (a write failed).
  --help, --version
)";

struct Args {
  app::SessionOptions session;
  std::string script, record, map;
  bool dtGiven = false;
  int screensWidth = 0, screensHeight = 0;  // --screens: headless screens at this size
  bool jsonl = false, headless = false, demo = false, autoplay = false;
};

// A command-line value that cannot be used; exit code 2.
struct BadValue : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The whole of `text` as a decimal number, or nothing (no trailing characters).
std::optional<double> decimal(std::string_view text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Seconds as a decimal ("0.0166") or a fraction ("1/60").
float seconds(std::string_view text) {
  std::optional<double> v;
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    auto a = decimal(text.substr(0, slash)), b = decimal(text.substr(slash + 1));
    if (a && b && *b != 0) v = *a / *b;
  } else {
    v = decimal(text);
  }
  if (!v || !(*v > 0 && *v <= 1))
    throw BadValue("expected seconds above 0 and at most 1, as a decimal (0.0333) or a fraction (1/30)");
  return static_cast<float>(*v);
}

// The whole of `text` as a whole number from `lo` to `hi`.
template <class T>
T whole(std::string_view text, T lo, T hi) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    throw BadValue("expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

// A scene is named, never reached by a path: it lives in the scene folder.
void sceneName(std::string_view name) {
  if (name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    throw BadValue("expected the name of a scene in the scene folder (such as 2_GamePlay), not a path");
}

bool parse(int argc, char** argv, Args& a, int& exitCode) {
  exitCode = 2;  // a command line that cannot be used
  auto need = [&](int& i) -> const char* {
    if (i + 1 >= argc || !*argv[i + 1]) {
      std::fprintf(stderr, "relayhaul: %s needs a value (see --help)\n", argv[i]);
      return nullptr;
    }
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string o = argv[i];
    const char* v = nullptr;
    try {
      if (o == "--help" || o == "-h") {
        std::fputs(kUsage, stdout);
        exitCode = 0;
        return false;
      } else if (o == "--version") {
        std::printf("relayhaul %s\n", RELAYHAUL_VERSION);
        exitCode = 0;
        return false;
      } else if (o == "--headless") {
        a.headless = true;
      } else if (o == "--jsonl") {
        a.jsonl = true;
      } else if (o == "--demo") {
        a.demo = true;
      } else if (o == "--autoplay") {
        a.autoplay = true;
      } else if (o == "--data-dir" || o == "--script" || o == "--dt" || o == "--scene" ||
                 o == "--max-frames" || o == "--seed" || o == "--scenes" || o == "--record" ||
                 o == "--write-icon" || o == "--map" || o == "--screens") {
        if (!(v = need(i))) return false;
        if (o == "--data-dir") a.session.dataDir = v;
        else if (o == "--script") a.script = v;
        else if (o == "--scene") {
          sceneName(v);
          a.session.startScene = v;
        } else if (o == "--scenes") a.session.sceneDir = v;
        else if (o == "--map")
          a.map = v;
        else if (o == "--record")
          a.record = v;
        else if (o == "--screens") {
          const std::string_view text = v;
          const size_t x = text.find('x');
          if (x == std::string_view::npos) throw BadValue("expected WIDTHxHEIGHT in pixels, such as 1280x720");
          a.screensWidth = whole(text.substr(0, x), 1, 7680);
          a.screensHeight = whole(text.substr(x + 1), 1, 4320);
        } else if (o == "--write-icon") {
          std::string error;
          exitCode = engine::writePng(app::makeIcon(256), v, &error) ? 0 : 1;
          if (exitCode) std::fprintf(stderr, "relayhaul: %s\n", error.c_str());
          return false;
        } else if (o == "--dt") {
          a.dtGiven = true;
          a.session.dt = seconds(v);
        } else if (o == "--max-frames")
          a.session.maxFrames = whole<uint64_t>(v, 0, UINT64_MAX);
        else a.session.seed = whole<uint32_t>(v, 0, UINT32_MAX);
      } else {
        std::fprintf(stderr, "relayhaul: unknown option '%s' (see --help)\n", o.c_str());
        return false;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "relayhaul: bad value '%s' for %s: %s\n", v ? v : "", o.c_str(), e.what());
      return false;
    }
  }
  return true;
}

// One readable line per log line and event, for people watching the demo.
void printReadable(const nlohmann::json& line) {
  std::string kind = line.value("kind", "");
  char when[64];
  std::snprintf(when, sizeof when, "[%7.2fs]", line.value("realtime", 0.0));
  if (kind == "log") {
    // The background scroller traces its offset every frame: keep it out of the
    // readable view (the JSON lines keep every line).
    if (line.value("text", "").rfind("X1 :", 0) == 0) return;
    std::printf("%s %s %s\n", when, line.value("level", "") == "error" ? "error:" : "log:",
                line.value("text", "").c_str());
  } else if (kind == "event") {
    std::string ev = line.value("event", "");
    if (ev == "sound") return;  // too chatty to read
    std::printf("%s %s %s\n", when, ev.c_str(),
                ev == "scene" ? line.value("name", "").c_str() : line.value("url", "").c_str());
  } else if (kind == "ads") {
    std::printf("%s ads %s %s\n", when, line.value("op", "").c_str(), line.value("format", "").c_str());
  } else if (kind == "state") {
    // One line per object: what a watcher wants to see of it.
    for (const auto& o : line["objects"]) {
      std::string what;
      if (o.contains("text")) what += " shows \"" + o["text"].get<std::string>() + "\"";
      const auto& p = o["position"];
      char at[96];
      std::snprintf(at, sizeof at, " at (%.1f, %.1f, %.1f)", p[0].get<double>(),
                    p[1].get<double>(), p[2].get<double>());
      what += at;
      if (o.contains("speed")) {
        char speed[48];
        std::snprintf(speed, sizeof speed, ", %.0f km/h", o["speed"].get<double>());
        what += speed;
      }
      std::printf("%s %s%s\n", when, o.value("name", "").c_str(), what.c_str());
    }
  }
  std::fflush(stdout);
}

// The window, when one can be had; else one line saying why and null (headless).
std::unique_ptr<app::WindowLoop> openWindow(const Args& args) {
  app::WindowOptions options;
  options.record = args.record;
  // Scripts and recordings advance by the frame step, so they repeat exactly.
  if (args.demo || !args.script.empty() || args.dtGiven || !args.record.empty())
    options.fixedDt = args.session.dt;
  char replay[160];
  std::snprintf(replay, sizeof replay, "--dt %.9g --scene %s --seed %u",
                static_cast<double>(args.session.dt), args.session.startScene.c_str(),
                args.session.seed);
  options.replayArgs = replay;
  if (!args.session.sceneDir.empty())
    options.replayArgs += " --scenes " + args.session.sceneDir.string();
  std::string why;
  std::unique_ptr<app::WindowLoop> window = app::WindowLoop::open(options, why);
  if (!window) std::fprintf(stderr, "relayhaul: %s; playing headless\n", why.c_str());
  return window;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // glibc raises its mmap threshold to the size of each large block freed, so after
  // the first scene change a new scene's terrain mesh and the GL driver's copies of
  // it (tens of MiB) come from the main heap instead, where each load leaves holes
  // and raises the top. A fixed threshold keeps them mapped, given back when freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  Args args;
  int exitCode = 1;
  if (!parse(argc, argv, args, exitCode)) return exitCode;

  if (!args.map.empty()) {
    try {
      return app::writeMapPicture(args.session, args.map);
    } catch (const engine::SceneError& e) {
      std::fprintf(stderr, "relayhaul: %s\n", e.what());
      return 1;
    }
  }
  if (!args.session.dataDir) args.session.dataDir = app::defaultDataDir();
  auto autoplayHeadless = [&args] {
    try {
      return app::playHeadless(args.session, std::cout);
    } catch (const engine::SceneError& e) {
      std::fprintf(stderr, "relayhaul: %s\n", e.what());
      return 1;
    }
  };
  if (args.autoplay && args.headless) return autoplayHeadless();

  std::unique_ptr<app::WindowLoop> window;
  if (!args.headless) window = openWindow(args);
  if (window && !args.record.empty() && !window->recordingError().empty()) {
    std::fprintf(stderr, "relayhaul: %s\n", window->recordingError().c_str());
    return 1;
  }
  if (args.autoplay && !window) return autoplayHeadless();
  if (!window && !args.record.empty())
    std::fprintf(
        stderr, "relayhaul: --record records a player in the window; nothing to record headless\n");

  app::Session::Output print;
  if (args.jsonl)
    print = [](const nlohmann::json& line) {
      std::string s = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      std::fwrite(s.data(), 1, s.size(), stdout);
      std::fputc('\n', stdout);
    };
  else
    print = printReadable;
  app::WindowLoop* host = window.get();
  app::Session::Output out = [print, host](const nlohmann::json& line) {
    if (host) host->observe(line);
    print(line);
  };

  int rc = 0;
  try {
    app::Session session(args.session, out);
    // A player at a desktop gets links in their browser; headless runs only record them.
    session.engine().platform().setLaunchUrls(!args.headless);
    if (window) window->attach(session);
    // Headless: screenshots only, drawn offscreen where a GL context can be had.
    app::OffscreenHost offscreen(session, args.screensWidth, args.screensHeight);
    if (!window) session.setHost(&offscreen);
    std::istringstream demo{std::string(app::demoScript())};
    std::ifstream file;
    std::istream* script = nullptr;
    if (args.demo || (args.script.empty() && !window)) {
      if (!args.jsonl) std::printf("Relay Haul headless demo session\n");
      script = &demo;
    } else if (args.script == "-") {
      script = &std::cin;
    } else if (!args.script.empty()) {
      file.open(args.script);
      if (!file) {
        std::fprintf(stderr, "relayhaul: cannot read script '%s'\n", args.script.c_str());
        window.reset();
        return 1;
      }
      script = &file;
    }
    if (args.autoplay) {
      rc = app::playInWindow(session, *window, std::cout);
    } else if (script) {
      rc = session.runScript(*script, std::cerr);
      if (window) window->finish(session);
    } else {
      rc = window->play(session);
    }
    std::fflush(stdout);
    // Said when it happened; the exit code says it again.
    if (window && !args.record.empty() && !window->recordingError().empty() && rc == 0) rc = 3;
    // The window lets go of the session before the session goes.
    window.reset();
    session.setHost(nullptr);
  } catch (const engine::SceneError& e) {
    std::fprintf(stderr, "relayhaul: %s\n", e.what());
    return 1;
  } catch (const engine::StoreInUse& e) {
    std::fprintf(stderr, "relayhaul: %s\n", e.what());
    return 1;
  }
  return rc;
}
