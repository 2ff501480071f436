// relayhaul in the browser: the page passes its address's options (?scene=NAME,
// ?dt=S, ?autoplay=1, ?seed=N) as arguments; the browser's frames drive the game.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/web/web_loop.h"

namespace {

std::unique_ptr<app::WebLoop> loop;

void onFrame() {
  if (!loop->frame()) emscripten_cancel_main_loop();
}

}  // namespace

// Called by the page's window.relayhaul.command(LINE): runs before the next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void relayhaul_web_command(int id, const char* line) {
  if (loop) loop->queue(id, line ? line : "");
}

int main(int argc, char** argv) {
  app::WebLoop::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string o = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    try {
      if (o == "--autoplay") {
        options.autoplay = true;
      } else if (o == "--scene" && v) {
        options.scene = v, ++i;
      } else if (o == "--dt" && v) {
        float dt = std::stof(v);
        ++i;
        if (dt > 0 && dt <= 1) options.dt = dt;
        else std::fprintf(stderr, "relayhaul: dt %s is outside (0, 1]; ignored\n", v);
      } else if (o == "--seed" && v) {
        options.seed = static_cast<uint32_t>(std::stoul(v));
        ++i;
      } else {
        std::fprintf(stderr, "relayhaul: option '%s' ignored\n", o.c_str());
      }
    } catch (const std::exception&) {
      std::fprintf(stderr, "relayhaul: bad value '%s' for %s; ignored\n", v ? v : "", o.c_str());
    }
  }
  loop = app::WebLoop::start(options);
  if (!loop) return 1;
  // 0: at the browser's own frame rate (requestAnimationFrame); main returns and the
  // runtime stays for the frames.
  emscripten_set_main_loop(onFrame, 0, 0);
  return 0;
}
