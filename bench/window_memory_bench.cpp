// Memory of the window build over a long drive: the game plays itself (main menu,
// level selection, then level 1 and the levels after it, every leg driven by the
// autopilot), or level 1 again and again, for 10 minutes of game time at 1/60 s a
// frame, with the 3D world and the 2D layer (TrueType text included) drawn every
// frame on SDL's offscreen driver. The resident memory after 10 minutes must stay
// within 5 % of that after 1 minute (the heap in use and the memory each minute are
// reported beside it). Args: the window's width and height, and same_level.
// For finding what grows: RELAYHAUL_MEMORY_MINUTES=N runs N minutes instead of 10,
// RELAYHAUL_MEMORY_MAPS=1 prints each minute the allocator's figures and the
// mappings whose resident memory changed.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/autoplay/autoplay.h"
#include "app/session/session.h"
#include "bench_support.h"
#include "offscreen_gl.h"
#include "engine/core/engine.h"
#include "engine/physics/vehicle_controller.h"
#include "engine/platform/sdl/sdl_font.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/ui/screens.h"
#include "game/game.h"

namespace {

// Resident memory in MiB from the kernel's count: all of it, and the anonymous part
// (the heap, the driver's buffers), which leaves out shared libraries' code pages
// that are read in the first time a part of them runs.
struct Resident {
  double all = 0, anonymous = 0;
};
Resident resident() {
  Resident r;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) r.all = std::stod(line.substr(6)) / 1024.0;
    if (line.rfind("RssAnon:", 0) == 0) r.anonymous = std::stod(line.substr(8)) / 1024.0;
  }
  return r;
}

// Where the resident memory lies, for finding what grows (RELAYHAUL_MEMORY_MAPS=1):
// kB per mapping, file mappings by file, anonymous ones by their start address.
using Mappings = std::map<std::string, long>;
Mappings mappings() {
  Mappings out;
  std::ifstream smaps("/proc/self/smaps");
  std::string key;
  for (std::string line; std::getline(smaps, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') < 16) {
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, name;
      fields >> range >> perms >> offset >> device >> inode;
      std::getline(fields >> std::ws, name);
      key = name.empty() ? "anon " + perms + " " + range : name;
    } else if (line.rfind("Rss:", 0) == 0) {
      out[key] += std::stol(line.substr(4));
    }
  }
  return out;
}
void printGrowth(const Mappings& a, const Mappings& b) {
  std::vector<std::pair<long, std::string>> rows;
  for (const auto& [k, v] : b) {
    auto it = a.find(k);
    const long d = v - (it == a.end() ? 0 : it->second);
    if (d != 0) rows.push_back({d, k});
  }
  for (const auto& [k, v] : a)
    if (!b.count(k)) rows.push_back({-v, k});
  std::sort(rows.begin(), rows.end(), [](auto& x, auto& y) { return std::abs(x.first) > std::abs(y.first); });
  long total = 0;
  for (const auto& r : rows) total += r.first;
  std::fprintf(stderr, "mappings: %+ld kB in all\n", total);
  for (size_t i = 0; i < rows.size() && i < 25; ++i)
    std::fprintf(stderr, "  %+8ld kB  %s\n", rows[i].first, rows[i].second.c_str());
}
std::string mallocFigures() {
  const struct mallinfo2 m = mallinfo2();
  char s[128];
  std::snprintf(s, sizeof s, "[arena %.1f mmap %.1f used %.1f free %.1f]", m.arena / 1048576.0,
                m.hblkhd / 1048576.0, m.uordblks / 1048576.0, m.fordblks / 1048576.0);
  return s;
}

double heapMiB() { return static_cast<double>(bench_support::heapBytes.load()) / (1024.0 * 1024.0); }


void BM_WindowMemoryTenMinutesDriving(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  // 0: from the menu through level 1 and the levels after it; 1: level 1 again and
  // again, so minute 10 draws what minute 1 drew and any growth is a leak, not a
  // bigger level.
  const bool sameLevel = state.range(2) == 1;
  constexpr uint64_t kMinute = 60 * 60;  // frames at 1/60 s
  // Shorter runs for experiments (RELAYHAUL_MEMORY_MINUTES=3); the judged run is 10.
  uint64_t minutes = 10;
  if (const char* m = std::getenv("RELAYHAUL_MEMORY_MINUTES")) minutes = std::max(2, std::atoi(m));
  const bool showMappings = std::getenv("RELAYHAUL_MEMORY_MAPS") != nullptr;
  if (!bench_support::counterWorks(state)) return;
  bench_support::OffscreenGl gl(width, height);
  if (!gl.context) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  std::string error;
  auto roads = engine::RoadNetwork::load(
      engine::RoadNetwork::fileFor(app::defaultSceneDir(), "2_GamePlay"), error);
  if (!roads) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    app::SessionOptions options;  // a fresh store in memory; 1/60 s a frame
    options.network = engine::Reachability::LocalArea;
    if (sameLevel) options.startScene = "2_GamePlay";
    app::Session session(options);
    if (sameLevel)
      for (const char* c : {"prefs set Policy int 1", "prefs set Level int 1",
                            "prefs set levelConditions int 1"})
        session.command(c);
    engine::Engine& e = session.engine();
    int errors = 0;
    e.log().addSink([&](engine::LogLevel level, std::string_view text) {
      // Started in the gameplay scene, no menu has made the ad service: said once a level.
      if (level == engine::LogLevel::Error && !(sameLevel && text.starts_with("no ad service")))
        ++errors;
    });
    auto renderer = engine::createGlRenderer(e.log());
    auto font = engine::createSdlFont(e.log());
    if (!renderer || !font) {
      state.SkipWithError("the renderer or the font did not start");
      return;
    }
    engine::ui::Screens screens(e, font.get());
    session.command("ads autoclose 1");
    std::ostream quiet(nullptr);
    auto play = std::make_unique<app::Autoplay>(e, *roads, quiet);
    int levels = 0;
    auto countLevels = [&] {
      for (const auto& r : play->results())
        if (r.outcome == "completed") ++levels;
    };

    // glFinish ends each frame as a real window's swap does (the rasteriser's queue
    // alone held some 240 MiB more here without it).
    if (!gl.finish) {
      state.SkipWithError("no glFinish");
      return;
    }
    uint64_t drivingFrames = 0, quads = 0;
    Resident at1;
    double heap1 = 0;
    size_t allocations1 = 0;
    std::string perMinute = "rss/anon/heap MiB each minute:";  // where any growth happens
    perMinute.reserve(512);
    const uint64_t first = e.time().frameCount();
    Mappings previous;
    for (uint64_t f = 1; f <= minutes * kMinute && !session.ended(); ++f) {
      if (!play->done()) {
        play->step();
      } else if (sameLevel) {
        // The level again, from a fresh load of the scene.
        countLevels();
        e.loadScene("2_GamePlay");
        session.frames(1);
        play = std::make_unique<app::Autoplay>(e, *roads, quiet);
      }
      session.frames(1);
      screens.draw(width, height);
      renderer->drawFrame(e.frameView(width, height, 1.0f, &screens.drawList(), &screens.textures()));
      gl.finish();
      SDL_GL_SwapWindow(gl.window);
      quads += screens.drawList().quads.size();
      if (engine::VehicleController* v = session.drivenVehicle(); v && v->throttle > 0)
        ++drivingFrames;
      if (f % kMinute == 0) {
        const Resident r = resident();
        char at[48];
        std::snprintf(at, sizeof at, " %.0f/%.0f/%.0f", r.all, r.anonymous, heapMiB());
        perMinute += at;
        if (showMappings) {
          std::fprintf(stderr, "minute %llu: %s %s\n", static_cast<unsigned long long>(f / kMinute),
                       at, mallocFigures().c_str());
          Mappings now = mappings();
          if (f > kMinute) printGrowth(previous, now);
          previous = std::move(now);
        }
        if (f == kMinute) {
          at1 = r;
          heap1 = heapMiB();
          allocations1 = bench_support::allocations.load();
        }
      }
    }
    const uint64_t frames = e.time().frameCount() - first;
    const Resident at10 = resident();
    const double heap10 = heapMiB();
    const size_t allocations10 = bench_support::allocations.load();
    countLevels();

    const double n = static_cast<double>(frames);
    auto growth = [](double a, double b) { return 100 * (b - a) / a; };
    state.counters["frames"] = n;
    state.counters["driving_%"] = 100.0 * static_cast<double>(drivingFrames) / n;
    state.counters["levels_completed"] = levels;
    state.counters["quads/frame"] = static_cast<double>(quads) / n;
    state.counters["rss_1min_MiB"] = at1.all;
    state.counters["rss_10min_MiB"] = at10.all;
    state.counters["rss_growth_%"] = growth(at1.all, at10.all);
    state.counters["rss_anon_growth_%"] = growth(at1.anonymous, at10.anonymous);
    state.counters["heap_1min_MiB"] = heap1;
    state.counters["heap_10min_MiB"] = heap10;
    state.counters["heap_growth_%"] = growth(heap1, heap10);
    state.counters["allocs/frame_after_1min"] =
        static_cast<double>(allocations10 - allocations1) / static_cast<double>((minutes - 1) * kMinute);
    char figures[160];
    std::snprintf(figures, sizeof figures,
                  "%dx%d: rss %.1f -> %.1f MiB (anon %.1f -> %.1f), heap %.2f -> %.2f MiB; ", width,
                  height, at1.all, at10.all, at1.anonymous, at10.anonymous, heap1, heap10);
    // On the error line too: a failed benchmark prints no counters.
    const std::string report = figures + perMinute;
    state.SetLabel(report);
    std::fprintf(stderr, "%s; %d levels completed, %d error lines\n", report.c_str(), levels, errors);
    if (frames < minutes * kMinute || drivingFrames < kMinute || levels < 1 || quads == 0)
      state.SkipWithError("did not drive through 10 minutes with the screens drawn");
    else if (errors > 0)
      state.SkipWithError("the run logged errors");
    // The heap in use is reported, not judged: it swings a few MiB with what the
    // driver has in flight at the moment it is read.
    else if (at10.all > at1.all * 1.05)
      state.SkipWithError(("memory grew by more than 5 % from 1 to 10 minutes: " + report).c_str());
  }
  game::resetProcessState();
}
// Small first (a quick answer), then the window's own size.
BENCHMARK(BM_WindowMemoryTenMinutesDriving)
    ->ArgNames({"w", "h", "same_level"})
    ->Args({320, 180, 1})
    ->Args({320, 180, 0})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
