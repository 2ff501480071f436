// The floor program: a frame the render bench captured, drawn again and again through
// the same kind of context (SDL's offscreen driver, GL 3.3 core, 1280 x 720) with no
// code of ours: the same draw calls, triangles, state and pixels, every object made
// once, nothing uploaded, each frame ended as the bench ends its frames (glFinish).
//
//   relayhaul_floor CAPTURE... [--seconds S] [--picture PREFIX] [--no-flushes]
//
// The frame is handed to the rasteriser where the captured frame was (its glFlush
// calls); --no-flushes draws it with none, in one piece at the frame's end.
//
// Given several captures (frames taken along the drive the bench times), it draws
// them in turn, one a frame, so that its frame is the bench's on average.
//
// Prints one line of name=value figures. Fails (exit 1) when it did not measure what
// it names: no frames, fewer draws than the capture holds, a GL error, or a last
// frame whose picture is not the captured frame's.
#include <SDL.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "../offscreen_gl.h"
#include "frame_replay.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pixels whose channels differ by more than this count as different: the same driver
// drawing the same calls gives the same bytes, so any real difference is far larger.
constexpr int kChannelTolerance = 2;
// At most this share of the pixels may differ (the picture is the frame's).
constexpr double kDifferingShare = 0.001;

struct Difference {
  double share = 0;
  int largest = 0;
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Difference d;
  if (a.size() != b.size() || a.empty()) return {1, 255};
  size_t differing = 0;
  for (size_t px = 0; px + 3 < a.size(); px += 4) {
    int worst = 0;
    for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(int{a[px + ch]} - int{b[px + ch]}));
    d.largest = std::max(d.largest, worst);
    if (worst > kChannelTolerance) ++differing;
  }
  d.share = static_cast<double>(differing) / static_cast<double>(a.size() / 4);
  return d;
}

// A picture as a BMP, top row first (the pixels come bottom row first).
bool saveBmp(const std::vector<uint8_t>& rgba, int width, int height, const std::string& path) {
  std::vector<uint8_t> flipped(rgba.size());
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(rgba.data() + static_cast<size_t>(height - 1 - y) * row, row, flipped.data() + y * row);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(flipped.data(), width, height, 32, static_cast<int>(row),
                                                      SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  const bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

// Page faults the process has taken so far (the driver's threads included).
long pageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

int usage() {
  std::fprintf(stderr,
               "usage: relayhaul_floor CAPTURE... [--seconds S] [--picture PREFIX] [--no-flushes]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  double seconds = 5;
  std::string picture;
  bool flushes = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (arg == "--picture" && i + 1 < argc) picture = argv[++i];
    else if (arg == "--no-flushes") flushes = false;
    else if (arg.starts_with("--"))
      return usage();
    else
      paths.push_back(arg);
  }
  if (paths.empty() || !(seconds > 0)) return usage();
#if defined(__GLIBC__)
  // The driver takes and frees scratch blocks for its draws every frame. In this small
  // heap they sit at its top, which glibc gives back to the kernel on each free and
  // faults in again the next frame: about 190 page faults a frame, most of the floor's
  // kernel time. The render bench's frames take next to none; so the top stays here too.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  try {
    std::vector<floor_capture::Capture> captures;
    for (const std::string& path : paths) {
      captures.push_back(floor_capture::load(path));
      if (!flushes)
        std::erase_if(captures.back().commands, [](const floor_capture::Command& c) {
          return c.kind == floor_capture::Command::Flush;
        });
      if (captures.back().width != captures.front().width ||
          captures.back().height != captures.front().height) {
        std::fprintf(stderr, "%s: not the size of %s\n", path.c_str(), paths.front().c_str());
        return 1;
      }
    }
    bench_support::OffscreenGl gl(captures.front().width, captures.front().height);
    if (!gl.context || !gl.finish) {
      std::fprintf(stderr, "%s: no offscreen GL context: %s\n", paths.front().c_str(),
                   SDL_GetError());
      return 1;
    }
    std::vector<std::unique_ptr<floor_capture::FrameReplay>> replays;
    for (auto& c : captures)
      replays.push_back(std::make_unique<floor_capture::FrameReplay>(std::move(c)));
    const size_t n = replays.size();
    // Several frames (taken along the drive the bench times) are drawn in turn.
    if (n > 1)
      for (size_t k = 0; k < 2 * n; ++k) replays[k % n]->follow(*replays[(k + n - 1) % n]);
    int64_t frames = 0;
    auto frame = [&] {
      replays[static_cast<size_t>(frames) % n]->drawFrame();
      gl.finish();
      SDL_GL_SwapWindow(gl.window);
      ++frames;
    };
    // Warm up as the bench does: the driver's shader variants and caches exist.
    while (frames < static_cast<int64_t>(std::max<size_t>(30, 2 * n))) frame();
    frames = 0;
    const long faults0 = pageFaults();
    const auto t0 = Clock::now();
    Clock::duration spent{};
    while (spent < std::chrono::duration<double>(seconds) ||
           frames % static_cast<int64_t>(n) != 0) {
      frame();
      spent = Clock::now() - t0;
    }
    const double perFrame =
        std::chrono::duration<double>(spent).count() / static_cast<double>(frames);
    const double faultsPerFrame =
        static_cast<double>(pageFaults() - faults0) / static_cast<double>(frames);
    const GLenum error = glGetError();
    bool measured = true;
    auto fail = [&](const std::string& path, const char* why) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), why);
      measured = false;
    };
    // Each frame once more, read before the (no-op) swap as its capture was.
    Difference worst;
    int64_t draws = 0, triangles = 0, flushed = 0;
    size_t calls = 0;
    for (size_t k = 0; k < n; ++k) {
      floor_capture::FrameReplay& replay = *replays[k];
      replay.drawFrame();
      const std::vector<uint8_t> drawn = replay.readPicture();
      gl.finish();
      SDL_GL_SwapWindow(gl.window);
      const Difference d = compare(drawn, replay.capture().picture);
      if (d.share > worst.share || d.largest > worst.largest)
        worst = {std::max(worst.share, d.share), std::max(worst.largest, d.largest)};
      if (d.share > kDifferingShare)
        fail(paths[k], "the floor's picture is not the captured frame's");
      if (replay.drawCalls() == 0 || replay.drawsPerFrame() != replay.drawCalls())
        fail(paths[k], "a frame did not replay the capture's draw calls");
      draws += replay.drawCalls(), triangles += replay.triangles();
      flushed += replay.flushesPerFrame();
      calls += replay.callsPerFrame();
      if (!picture.empty()) {
        const int w = replay.capture().width, h = replay.capture().height;
        const std::string prefix = n > 1 ? picture + "_" + std::to_string(k) : picture;
        if (!saveBmp(drawn, w, h, prefix + "_floor.bmp") ||
            !saveBmp(replay.capture().picture, w, h, prefix + "_captured.bmp"))
          std::fprintf(stderr, "%s: could not write the pictures: %s\n", prefix.c_str(),
                       SDL_GetError());
      }
    }
    // Draws, triangles and calls: a frame's, on average over the frames drawn in turn.
    const double each = static_cast<double>(n);
    std::printf(
        "floor captures=%zu fps=%.2f frame_ms=%.3f frames=%lld draw_calls=%.1f triangles=%.0f "
        "gl_calls=%.1f flushes=%.1f page_faults/frame=%.1f differing_%%=%.4f "
        "largest_difference=%d\n",
        n, 1 / perFrame, perFrame * 1e3, static_cast<long long>(frames),
        static_cast<double>(draws) / each, static_cast<double>(triangles) / each,
        static_cast<double>(calls) / each, static_cast<double>(flushed) / each, faultsPerFrame,
        100 * worst.share, worst.largest);
    if (frames == 0) fail(paths.front(), "no frames ran");
    if (error != GL_NO_ERROR) fail(paths.front(), "the replay raised a GL error");
    return measured ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
