// Frames per second of the gameplay scene with the window build's renderer: level 1
// with the truck driving, 1280 x 720, on whatever GL the machine offers (llvmpipe
// here), through SDL's offscreen driver. Reported with each part's share of a frame:
// render (the 3D world and its wait for the rasteriser), game (the engine's frame
// without the physics) and physics (the fixed steps, measured on the same running
// scene after the frames). Run with and without `taskset -c 0,1`. Each setting (see
// kGraphics) reports its own fps, and fails when what was drawn was not that setting.
// Its floor is a separate program replaying a frame captured here, with nothing of
// ours (bench/floor/run.sh prints our frame against it).
//
// The 2D layer (the game's screens: HUD, minimap, controls, text in the TrueType font)
// is drawn over every other frame; the frames without it give its cost: building its
// quads on the CPU plus what drawing them adds to the render (the rasteriser's share
// included), as a share of the frame a player sees.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <string>

#include "bench_support.h"
#include "driving_level.h"
#include "engine/core/engine.h"
#include "engine/platform/sdl/sdl_font.h"
#include "engine/render/frame_view.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/ui/screens.h"
#include "floor/frame_recorder.h"
#include "floor/upload_audit.h"
#include "game/state/GameManager.h"
#include "offscreen_gl.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }


// The graphics settings a run measures, by the benchmark's argument. The last leaves
// the scenery out, to set beside code that had none (like for like).
struct Graphics {
  const char* label;
  engine::GraphicsDetail detail;
  bool antialiasing;
  bool scenery = true;
};
constexpr Graphics kGraphics[] = {
    {"high, smooth edges", engine::GraphicsDetail::High, true},
    {"high, sharp edges", engine::GraphicsDetail::High, false},
    {"low", engine::GraphicsDetail::Low, false},
    {"low, no scenery", engine::GraphicsDetail::Low, false, false},
};
// Fewer drawn copies than this a frame: no scenery was drawn (level 1 has a few
// dozen props and vehicles' parts; its scenery in view adds a hundred and more).
constexpr double kSceneryShown = 100;
// Each setting's timed run lasts at least this long.
constexpr double kMinSeconds = 5;

void BM_RenderGameplayDrivingLevel1(benchmark::State& state) {
  const Graphics& graphics = kGraphics[state.range(0)];
  state.SetLabel(graphics.label);
  constexpr int kWidth = 1280, kHeight = 720;
  bench_support::OffscreenGl gl(kWidth, kHeight);
  if (!gl.context || !gl.finish) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  engine::Log log;
  int glErrors = 0;
  log.addSink([&](engine::LogLevel level, std::string_view) {
    if (level == engine::LogLevel::Error) ++glErrors;
  });
  // RELAYHAUL_NO_FLUSHES=1: the frame sent in one piece, to compare against.
  auto renderer = engine::createGlRenderer(
      log, {.flushWhileDrawing = std::getenv("RELAYHAUL_NO_FLUSHES") == nullptr});
  if (!renderer) {
    state.SkipWithError("the renderer did not start");
    return;
  }
  renderer->setAntialiasing(graphics.antialiasing);
  const auto session = bench_support::drivingLevel1(state);
  if (!session) return;
  engine::Engine& e = session->engine();
  e.setGraphicsDetail(graphics.detail);
  if (!graphics.scenery) {
    try {
      e.destroyImmediate(e.find("Scenery"));
    } catch (const std::exception&) {
      state.SkipWithError("level 1 has no scenery to leave out");
      return;
    }
  }
  engine::GameObject& truck = e.find("Player_Truck");
  const engine::Vec3 start = truck.transform().position();
  const engine::Vec3 heading = truck.transform().eulerAngles();
  auto font = engine::createSdlFont(log);
  engine::ui::Screens screens(e, font.get());

  // Warm up: the batches reach their size, the ground is uploaded, the layer's
  // pictures and texts exist.
  for (int i = 0; i < 30; ++i) {
    screens.draw(kWidth, kHeight);
    renderer->drawFrame(e.frameView(kWidth, kHeight, 0.5f, &screens.drawList(), &screens.textures()));
  }
  // What one frame as the player sees it asks of the GL that the floor never does:
  // uploads into what a draw of the frame already read (each a stall of llvmpipe's
  // rasteriser), syncs, switches of framebuffer. RELAYHAUL_UPLOAD_AUDIT=1 lists them.
  floor_capture::UploadReport audit;
  // As many frames as the minimap takes to draw its view again.
  const auto audited = Clock::now();
  floor_capture::UploadAudit auditor;
  for (int i = 0; i < 4; ++i) {
    e.frame(1.0f / 60.0f);
    auditor.start();
    screens.draw(kWidth, kHeight);
    renderer->drawFrame(
        e.frameView(kWidth, kHeight, 0.5f, &screens.drawList(), &screens.textures()));
    floor_capture::UploadReport one = auditor.finish();
    gl.finish();
    SDL_GL_SwapWindow(gl.window);
    if (!one.error.empty()) {
      state.SkipWithError(("the upload audit: " + one.error).c_str());
      return;
    }
    audit.draws += one.draws, audit.uploads += one.uploads,
        audit.uploadsAfterUse += one.uploadsAfterUse;
    audit.respecified += one.respecified, audit.syncs += one.syncs, audit.flushes += one.flushes;
    audit.framebufferSwitches += one.framebufferSwitches, audit.uploadedBytes += one.uploadedBytes;
    audit.uploadMicroseconds += one.uploadMicroseconds;
    for (std::string& f : one.findings)
      audit.findings.push_back("frame " + std::to_string(i) + ": " + f);
  }
  const double auditedFrame = seconds(Clock::now() - audited) / 4;
  if (std::getenv("RELAYHAUL_UPLOAD_AUDIT")) {
    std::fprintf(
        stderr,
        "setting %d, 4 frames: %d draws, %d uploads (%ld bytes, %.0f us), %d into what a draw "
        "already read, %d textures re-specified, %d syncs, %d flushes, %d framebuffer switches\n",
        static_cast<int>(state.range(0)), audit.draws, audit.uploads, audit.uploadedBytes,
        audit.uploadMicroseconds, audit.uploadsAfterUse, audit.respecified, audit.syncs,
        audit.flushes, audit.framebufferSwitches);
    for (const std::string& f : audit.findings) std::fprintf(stderr, "  %s\n", f.c_str());
  }
  Clock::duration game{}, render{}, drawCalls{}, renderBare{}, uiBuild{};
  int64_t bareFrames = 0;
  size_t quads = 0, layerAllocations = 0;
  size_t renderAllocations = 0, viewAllocations = 0;
  double drawCallsPerFrame = 0, triangles = 0, uploaded = 0, casters = 0, drawn = 0;
  int64_t smoothed = 0;
  double distance = 0;
  int64_t frames = 0, stepped = 0;
  // Asked for (RELAYHAUL_FRAME_CAPTURE=DIR): frames as the player sees them, taken
  // evenly along the drive this run times, into DIR/frame_<setting>_<k>.cap for the
  // floor program, which draws them in turn. Each is recorded in place of a timed
  // frame (the recording reads everything back: not timed, not counted). Only a run
  // that looks long enough to be the one reported records (the shorter runs before
  // it only size the loop); a later one writes its frames again.
  const char* captureDir = std::getenv("RELAYHAUL_FRAME_CAPTURE");
  constexpr int64_t kCaptures = 8;
  const int64_t iterations = static_cast<int64_t>(state.max_iterations);
  const bool capturing = captureDir && iterations >= kCaptures &&
                         static_cast<double>(iterations) * 2 * auditedFrame >= kMinSeconds * 0.8;
  int64_t iteration = -1, captures = 0;
  auto captureDue = [&](bool with2d) {
    return capturing && with2d && captures < kCaptures &&
           iteration == captures * iterations / kCaptures;
  };
  auto captureFrame = [&] {
    state.PauseTiming();
    e.frame(1.0f / 60.0f);
    screens.draw(kWidth, kHeight);
    const engine::FrameView& view =
        e.frameView(kWidth, kHeight, 0.5f, &screens.drawList(), &screens.textures());
    floor_capture::FrameRecorder recorder;
    recorder.start(kWidth, kHeight);
    renderer->drawFrame(view);
    const floor_capture::Capture capture = recorder.finish();
    gl.finish();
    SDL_GL_SwapWindow(gl.window);
    if (!recorder.error().empty()) {
      state.SkipWithError(("the frame capture does not know " + recorder.error()).c_str());
    } else {
      try {
        floor_capture::save(capture, std::string(captureDir) + "/frame_" +
                                         std::to_string(state.range(0)) + "_" +
                                         std::to_string(captures++) + ".cap");
      } catch (const std::exception& ex) {
        state.SkipWithError(ex.what());
      }
    }
    state.ResumeTiming();
  };
  // Each iteration two frames: one with the 2D layer, one without.
  for (auto _ : state) for (const bool with2d : {true, false}) {
      if (with2d) ++iteration;
      if (state.error_occurred()) break;
      if (captureDue(with2d)) {
        captureFrame();
        continue;
      }
    const engine::Vec3 before = truck.transform().position();
    const auto t0 = Clock::now();
    e.frame(1.0f / 60.0f);
    const auto t1 = Clock::now();
    const size_t allocationsBefore = bench_support::allocations.load();
    const size_t ownBefore = bench_support::threadAllocations;
    if (with2d) {
      screens.draw(kWidth, kHeight);
      const auto built = Clock::now();
      layerAllocations += bench_support::threadAllocations - ownBefore;
      uiBuild += built - t1;
      quads += screens.drawList().quads.size();
      const size_t beforeView = bench_support::threadAllocations;
      const engine::FrameView& view =
          e.frameView(kWidth, kHeight, 0.5f, &screens.drawList(), &screens.textures());
      viewAllocations += bench_support::threadAllocations - beforeView;
      drawn += static_cast<double>(view.instances.size());
      renderer->drawFrame(view);
      const engine::RenderStats st = renderer->lastFrameStats();
      drawCallsPerFrame += st.drawCalls;
      triangles += static_cast<double>(st.triangles);
      uploaded += static_cast<double>(st.uploadedBytes);
      casters += static_cast<double>(st.shadowCasters);
      smoothed += st.smoothEdges ? 1 : 0;
    } else {
      renderer->drawFrame(e.frameView(kWidth, kHeight, 0.5f));
    }
    const size_t allocated = bench_support::allocations.load() - allocationsBefore;
    drawCalls += with2d ? Clock::now() - t1 : Clock::duration{};
    gl.finish();
    SDL_GL_SwapWindow(gl.window);
    const auto t2 = Clock::now();
    game += t1 - t0;
    if (with2d) {
      renderAllocations += allocated;
      render += t2 - t1;
      ++frames;
    } else {
      renderBare += t2 - t1;
      ++bareFrames;
    }
    if (e.physics().stepsTaken() > 0) ++stepped;
    const engine::Vec3 now = truck.transform().position();
    distance += (now - before).length();
    // Past the level's first stretch: back to the start, still driving.
    if ((now - start).length() > 200) {
      state.PauseTiming();
      truck.transform().setPosition(start);
      truck.transform().setEulerAngles(heading);
      state.ResumeTiming();
    }
  }
  if (state.error_occurred()) return;
  if (GameManager::Instance().gameover || e.time().timeScale() == 0) {
    state.SkipWithError("the run ended while measuring");
    return;
  }
  const int64_t allFrames = frames + bareFrames;
  if (stepped < allFrames * 9 / 10 || distance < 0.1 * static_cast<double>(allFrames) / 60.0) {
    state.SkipWithError("the truck was not driving through the frames");
    return;
  }
  // Whose those allocations are: a few more frames, each allocation's caller looked
  // up (too slow to time). Ours are the ones our code asks for; the rest are the GL
  // driver's (and SDL's), which a program with no code of ours makes as well.
  if (!bench_support::attributionWorks(state, SDL_malloc, SDL_free)) return;
  constexpr int kAttributedFrames = 20;
  size_t attributedAll = 0, attributedOurs = 0;
  for (int i = 0; i < kAttributedFrames; ++i) {
    e.frame(1.0f / 60.0f);
    bench_support::startAttributing();
    const size_t all0 = bench_support::allocations.load(), ours0 = bench_support::ourAllocations.load();
    screens.draw(kWidth, kHeight);
    renderer->drawFrame(e.frameView(kWidth, kHeight, 0.5f, &screens.drawList(), &screens.textures()));
    gl.finish();
    SDL_GL_SwapWindow(gl.window);
    attributedAll += bench_support::allocations.load() - all0;
    attributedOurs += bench_support::ourAllocations.load() - ours0;
    bench_support::stopAttributing();
  }
  // The physics share: the same running scene, stepped alone (one step a frame at 60 Hz).
  constexpr int kPhysicsSteps = 300;
  const auto p0 = Clock::now();
  for (int i = 0; i < kPhysicsSteps; ++i) e.physics().step(1.0f / 60.0f);
  const double physics = seconds(Clock::now() - p0) / kPhysicsSteps;

  const double n = static_cast<double>(frames);
  const double gameTotal = seconds(game) / static_cast<double>(frames + bareFrames);
  const double renderFrame = seconds(render) / n;
  const double frame = gameTotal + renderFrame;
  const double gameOnly = std::max(gameTotal - physics, 0.0);
  state.counters["fps"] = 1 / frame;
  state.counters["render_ms"] = renderFrame * 1e3;
  state.counters["game_ms"] = gameOnly * 1e3;
  state.counters["physics_ms"] = physics * 1e3;
  state.counters["render_%"] = 100 * renderFrame / frame;
  state.counters["game_%"] = 100 * gameOnly / frame;
  state.counters["physics_%"] = 100 * physics / frame;
  state.counters["km/h"] = distance / (static_cast<double>(allFrames) / 60.0) * 3.6;
  // The renderer's own CPU time before the wait for the pixels, and its heap use.
  state.counters["draw_cpu_ms"] = seconds(drawCalls) / n * 1e3;
  state.counters["render_allocs/frame"] = static_cast<double>(renderAllocations) / n;
  // Ours alone: the frame's snapshot (the GL backend's own reuse its storage; the
  // rest of render_allocs is the driver's).
  state.counters["view_allocs/frame"] = static_cast<double>(viewAllocations) / n;
  state.counters["draw_calls"] = drawCallsPerFrame / n;
  state.counters["triangles"] = triangles / n;
  state.counters["upload_KB"] = uploaded / n / 1024;
  state.counters["our_allocs/frame"] = static_cast<double>(attributedOurs) / kAttributedFrames;
  state.counters["driver_allocs/frame"] = static_cast<double>(attributedAll - attributedOurs) / kAttributedFrames;
  // The 2D layer: its quads built, and the render with them against the render without.
  const double build = seconds(uiBuild) / n;
  const double bare = seconds(renderBare) / static_cast<double>(std::max<int64_t>(bareFrames, 1));
  const double layer = build + std::max(renderFrame - build - bare, 0.0);
  state.counters["2d_build_ms"] = build * 1e3;
  state.counters["2d_ms"] = layer * 1e3;
  state.counters["2d_%"] = 100 * layer / frame;
  state.counters["2d_quads"] = static_cast<double>(quads) / n;
  state.counters["2d_allocs/frame"] = static_cast<double>(layerAllocations) / n;
  if (quads == 0 || bareFrames == 0) state.SkipWithError("the 2D layer was not measured");
  bool mapShown = false;
  for (const auto& el : screens.layer().elements())
    if (el.object.get() && el.object->name() == "Map" && el.drawn) mapShown = true;
  if (!mapShown) state.SkipWithError("the HUD's minimap was not on screen: not the HUD measured");
  if (!font) state.SkipWithError("no TrueType font: the HUD's text was not measured");
  if (glErrors > 0) state.SkipWithError("the renderer logged errors");
  // The settings named are the ones drawn: the sun's shadows on "high" only, smooth
  // edges only where asked for.
  state.counters["shadow_casters"] = casters / n;
  state.counters["uploads_after_use"] = audit.uploadsAfterUse;
  state.counters["upload_us"] = audit.uploadMicroseconds / 4;
  state.counters["mid_frame_syncs"] = audit.syncs;
  // Hand-overs the renderer chose (each a frame's part queued to the rasteriser).
  state.counters["flushes"] = audit.flushes / 4.0;
  state.counters["framebuffer_switches"] = audit.framebufferSwitches;
  state.counters["frames"] = static_cast<double>(allFrames);
  state.counters["instances"] = drawn / n;
  if ((drawn / n > kSceneryShown) != graphics.scenery)
    state.SkipWithError("the scenery was not drawn as the setting says");
  const bool high = graphics.detail == engine::GraphicsDetail::High;
  if ((casters > 0) != high) state.SkipWithError("the sun's shadows were not as the setting says");
  if ((smoothed == frames) != (high && graphics.antialiasing) || (smoothed != 0 && smoothed != frames))
    state.SkipWithError("smooth edges were not as the setting says");
}
BENCHMARK(BM_RenderGameplayDrivingLevel1)
    ->DenseRange(0, std::size(kGraphics) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kMinSeconds);

}  // namespace
