// libFuzzer entry: a scene loaded with its 2D layer drawn, and its frame drawn
// offscreen through the GL backend where a GL context can be had (built by
// scripts/fuzz.sh).
#include <cstdlib>
#include <memory>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/renderer.h"
#include "fuzz/file_inputs.h"

namespace {

// One offscreen context for the whole run; a renderer for each input, as each scene
// gets its own resources.
engine::SdlWindow* context() {
  static std::unique_ptr<engine::SdlWindow> window = [] {
    std::string why;
    engine::SdlWindow::Spec spec{"fuzz", 640, 360, false, true};
    auto w = engine::SdlWindow::open(spec, why);
    if (!w) std::fprintf(stderr, "scene_screens_fuzz: no GL context (%s); the 2D layer only\n", why.c_str());
    return w;
  }();
  return window.get();
}

void drawFrame(engine::Engine& e, engine::ui::Screens& screens, int width, int height) {
  static engine::Log quiet;
  auto renderer = engine::createGlRenderer(quiet);
  if (!renderer) return;
  renderer->drawFrame(e.frameView(width, height, 0, &screens.drawList(), &screens.textures()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string sceneDir = [] {
    const char* env = std::getenv("RELAYHAUL_SCENES");
    return std::string(env ? env : RELAYHAUL_SOURCE_SCENES);
  }();
  fuzz::sceneScreensInput(data, size, sceneDir, context() ? &drawFrame : nullptr);
  return 0;
}
