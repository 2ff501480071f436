#pragma once

#include <SDL.h>

#include <cstdlib>
#include <string>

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
