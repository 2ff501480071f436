#pragma once

#include <SDL.h>

#include <cstdlib>

namespace bench_support {

// A GL 3.3 core context on SDL's offscreen driver: real llvmpipe drawing, no display.
// `finish` (glFinish) ends a frame as a real window's swap does; the offscreen
// driver's swap does nothing, so without it the rasteriser queues frames.
struct OffscreenGl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  void (*finish)() = nullptr;

  OffscreenGl(int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL);
    if (window) context = SDL_GL_CreateContext(window);
    if (context) finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
  }
  ~OffscreenGl() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  OffscreenGl(const OffscreenGl&) = delete;
  OffscreenGl& operator=(const OffscreenGl&) = delete;
};

}  // namespace bench_support
