#include "engine/platform/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

// The few GL entry points the stand-in clear and read-back need, fetched through
// SDL so no GL header is needed outside the renderer's folder.
using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);
using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
using PixelStoreiFn = void (*)(unsigned, int);
constexpr unsigned kColorBufferBit = 0x4000, kRgba = 0x1908, kUnsignedByte = 0x1401,
                   kPackAlignment = 0x0D05;

bool offscreenByItself() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return driver && std::strcmp(driver, "offscreen") == 0 &&
         !(asked && std::strcmp(asked, "offscreen") == 0);
}

}  // namespace

WindowRect fitToDisplay(int width, int height, const WindowRect& usable) {
  double scale = 1;
  if (usable.width > 0 && width > usable.width)
    scale = std::min(scale, static_cast<double>(usable.width) / width);
  if (usable.height > 0 && height > usable.height)
    scale = std::min(scale, static_cast<double>(usable.height) / height);
  WindowRect r;
  r.width = std::max(1, static_cast<int>(std::floor(width * scale)));
  r.height = std::max(1, static_cast<int>(std::floor(height * scale)));
  r.x = usable.x + (usable.width - r.width) / 2;
  r.y = usable.y + (usable.height - r.height) / 2;
  return r;
}

std::unique_ptr<SdlWindow> SdlWindow::open(const Spec& spec, std::string& why) {
  // Nothing to open on: say so without SDL probing (and printing) its way there.
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (spec.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (!spec.offscreen && !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  // An X display alone: go straight to X, so a dead display fails plainly rather than
  // after a Wayland probe that prints its own complaint.
  if (!spec.offscreen && !set("SDL_VIDEODRIVER") && !set("WAYLAND_DISPLAY"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    why = std::string("no display (") + SDL_GetError() + ")";
    return nullptr;
  }
  if (!spec.offscreen && offscreenByItself()) {
    why = "no display (SDL could only offer its offscreen driver)";
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  // Keep the GL driver (and SDL's video) loaded for the life of the process: unloading
  // Mesa mid-run buys nothing, costs a reload at the next window, and leaves the leak
  // checker unable to name the driver's own allocations.
  static bool driverKept = false;
  if (!driverKept) driverKept = SDL_GL_LoadLibrary(nullptr) == 0;
  std::unique_ptr<SdlWindow> w(new SdlWindow);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (spec.fullscreen && !spec.offscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (spec.offscreen) flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  // A real display's usable area bounds the window; the offscreen driver has no
  // screen to fit (its pictures are the size asked for).
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  int width = spec.width, height = spec.height;
  const char* driver = SDL_GetCurrentVideoDriver();
  SDL_Rect usable{};
  if (!(driver && std::strcmp(driver, "offscreen") == 0) &&
      SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    WindowRect fit = fitToDisplay(width, height, {usable.x, usable.y, usable.w, usable.h});
    x = fit.x, y = fit.y, width = fit.width, height = fit.height;
  }
  // Core 3.3 first; GLES 3 where the driver offers only that.
  struct Try {
    int profile, major, minor;
  };
  const Try tries[] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
  for (const Try& t : tries) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, t.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, t.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, t.minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
#ifndef NDEBUG
    // Debug builds get a debug context, so the renderer can turn GL errors into failures.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
#endif
    w->window_ = SDL_CreateWindow(spec.title.c_str(), x, y, width, height, flags);
    if (!w->window_) break;
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (w->context_) {
      w->gles_ = t.profile == SDL_GL_CONTEXT_PROFILE_ES;
      break;
    }
    SDL_DestroyWindow(w->window_);
    w->window_ = nullptr;
  }
  if (!w->window_ || !w->context_) {
    why = std::string("cannot open a window with OpenGL 3.3 or GLES 3 (") + SDL_GetError() + ")";
    return nullptr;
  }
  SDL_SetWindowMinimumSize(w->window_, 320, 200);
  // No vsync under Xvfb or EGL; the window loop limits the frame rate itself.
  SDL_GL_SetSwapInterval(0);
  return w;
}

SdlWindow::~SdlWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  // The video subsystem stays up (see open()): a later window reuses it.
}

int SdlWindow::drawableWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int SdlWindow::drawableHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

int SdlWindow::width() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return w;
}

int SdlWindow::height() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return h;
}

void SdlWindow::setSize(int width, int height) { SDL_SetWindowSize(window_, width, height); }

void SdlWindow::setIcon(const Image& icon) {
  // SDL reads the pixels without changing them.
  if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<uint8_t*>(icon.rgba.data()), icon.width, icon.height, 32, icon.width * 4,
          SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }
}

bool SdlWindow::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlWindow::setFullscreen(bool on) {
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

const char* SdlWindow::videoDriver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "none";
}

void SdlWindow::clear(float r, float g, float b) {
  auto clearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
  auto clearFn = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
  if (!clearColor || !clearFn) return;
  clearColor(r, g, b, 1);
  clearFn(kColorBufferBit);
}

bool SdlWindow::readPixels(Image& out) {
  auto read = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
  auto store = reinterpret_cast<PixelStoreiFn>(SDL_GL_GetProcAddress("glPixelStorei"));
  int w = drawableWidth(), h = drawableHeight();
  if (!read || !store || w <= 0 || h <= 0) return false;
  Image flipped(w, h);
  store(kPackAlignment, 1);
  read(0, 0, w, h, kRgba, kUnsignedByte, flipped.rgba.data());
  out = Image(w, h);
  const size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) std::memcpy(out.at(0, y), flipped.at(0, h - 1 - y), row);
  return true;
}

void SdlWindow::swap() { SDL_GL_SwapWindow(window_); }

}  // namespace engine
