// The floor program: a frame the render bench captured, drawn again and again through
// the same kind of context (SDL's offscreen driver, GL 3.3 core, 1280 x 720) with no
// code of ours: the same draw calls, triangles, state and pixels, every object made
// once, nothing uploaded, each frame ended as the bench ends its frames (glFinish).
//
//   relayhaul_floor CAPTURE [--seconds S] [--picture PREFIX]
//
// Prints one line of name=value figures. Fails (exit 1) when it did not measure what
// it names: no frames, fewer draws than the capture holds, a GL error, or a last
// frame whose picture is not the captured frame's.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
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

int usage() {
  std::fprintf(stderr, "usage: relayhaul_floor CAPTURE [--seconds S] [--picture PREFIX]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string path = argv[1];
  double seconds = 5;
  std::string picture;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (arg == "--picture" && i + 1 < argc) picture = argv[++i];
    else return usage();
  }
  if (!(seconds > 0)) return usage();
  try {
    floor_capture::Capture capture = floor_capture::load(path);
    bench_support::OffscreenGl gl(capture.width, capture.height);
    if (!gl.context || !gl.finish) {
      std::fprintf(stderr, "%s: no offscreen GL context: %s\n", path.c_str(), SDL_GetError());
      return 1;
    }
    floor_capture::FrameReplay replay(std::move(capture));
    // Warm up as the bench does: the driver's shader variants and caches exist.
    for (int i = 0; i < 30; ++i) {
      replay.drawFrame();
      gl.finish();
      SDL_GL_SwapWindow(gl.window);
    }
    int64_t frames = 0;
    const auto t0 = Clock::now();
    Clock::duration spent{};
    while (spent < std::chrono::duration<double>(seconds)) {
      replay.drawFrame();
      gl.finish();
      SDL_GL_SwapWindow(gl.window);
      ++frames;
      spent = Clock::now() - t0;
    }
    const double frame = std::chrono::duration<double>(spent).count() / static_cast<double>(frames);
    const GLenum error = glGetError();
    // The last frame again, read before the (no-op) swap as the capture was.
    replay.drawFrame();
    const std::vector<uint8_t> drawn = replay.readPicture();
    const Difference d = compare(drawn, replay.capture().picture);
    std::printf("floor capture=%s fps=%.2f frame_ms=%.3f frames=%lld draw_calls=%lld triangles=%lld "
                "gl_calls=%zu differing_%%=%.4f largest_difference=%d\n",
                path.c_str(), 1 / frame, frame * 1e3, static_cast<long long>(frames),
                static_cast<long long>(replay.drawCalls()), static_cast<long long>(replay.triangles()),
                replay.callsPerFrame(), 100 * d.share, d.largest);
    if (!picture.empty()) {
      const int w = replay.capture().width, h = replay.capture().height;
      if (!saveBmp(drawn, w, h, picture + "_floor.bmp") ||
          !saveBmp(replay.capture().picture, w, h, picture + "_captured.bmp"))
        std::fprintf(stderr, "%s: could not write the pictures: %s\n", picture.c_str(), SDL_GetError());
    }
    bool measured = true;
    auto fail = [&](const char* why) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), why);
      measured = false;
    };
    if (frames == 0) fail("no frames ran");
    if (replay.drawCalls() == 0 || replay.drawsPerFrame() != replay.drawCalls())
      fail("a frame did not replay the capture's draw calls");
    if (error != GL_NO_ERROR) fail("the replay raised a GL error");
    if (d.share > kDifferingShare) fail("the floor's picture is not the captured frame's");
    return measured ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
