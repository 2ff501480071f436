#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/log.h"
#include "engine/render/frame_view.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/image.h"

// A GL 3.3 core (or GLES 3.0) context on SDL's offscreen driver (EGL on llvmpipe, no display
// needed), with a debug context so that the driver reports GL errors. Tests skip
// when the machine has no GL at all.
class OffscreenGl {
 public:
  enum class Api { Core33, Es30 };
  explicit OffscreenGl(int width = 640, int height = 360, Api api = Api::Core33) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Video stays up for the whole test run: shutting it down unloads the GL
    // driver, and then the leak checker cannot name the driver's own leaks.
    static const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoUp) {
      error_ = SDL_GetError();
      return;
    }
    const bool es = api == Api::Es30;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("render test", 0, 0, width, height, SDL_WINDOW_OPENGL);
    if (!window_) {
      error_ = SDL_GetError();
      return;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) error_ = SDL_GetError();
  }
  ~OffscreenGl() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
  }
  OffscreenGl(const OffscreenGl&) = delete;
  OffscreenGl& operator=(const OffscreenGl&) = delete;

  // One context of each kind for the whole test run, made current. Kept to the
  // end of the process: the driver leaks a little on every context it destroys.
  static OffscreenGl& shared(int width, int height, Api api = Api::Core33) {
    static OffscreenGl* contexts[2] = {};
    OffscreenGl*& c = contexts[api == Api::Es30 ? 1 : 0];
    if (!c) c = new OffscreenGl(width, height, api);
    c->makeCurrent();
    return *c;
  }
  void makeCurrent() {
    if (context_) SDL_GL_MakeCurrent(window_, context_);
  }

  bool ok() const { return context_ != nullptr; }
  const std::string& error() const { return error_; }
  void swap() { SDL_GL_SwapWindow(window_); }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::string error_;
};

// A GL renderer on the shared 640x360 context, for a test fixture to derive from.
// Skips the test where there is no GL (a derived SetUp returns when IsSkipped());
// every error the renderer logs is kept in errors_ for the test to judge.
class GlRendererTest : public ::testing::Test {
 public:
  static constexpr int kGlWidth = 640, kGlHeight = 360;

 protected:
  void SetUp() override {
    if (!gl_.ok()) GTEST_SKIP() << "no offscreen GL here: " << gl_.error();
    log_.addSink([this](engine::LogLevel level, std::string_view text) {
      if (level == engine::LogLevel::Error) errors_.emplace_back(text);
    });
    renderer_ = engine::createGlRenderer(log_);
    ASSERT_NE(renderer_, nullptr) << (errors_.empty() ? "" : errors_.front());
  }

  // The frame as the renderer drew it, read back.
  engine::Image drawAndRead(const engine::FrameView& view) {
    renderer_->drawFrame(view);
    engine::Image img;
    EXPECT_TRUE(renderer_->readFrame(img));
    gl_.swap();
    return img;
  }

  OffscreenGl& gl_ = OffscreenGl::shared(kGlWidth, kGlHeight);
  engine::Log log_;
  std::vector<std::string> errors_;
  std::unique_ptr<engine::Renderer> renderer_;
};
