#pragma once

#include <memory>
#include <string>

#include "engine/render/image.h"

struct SDL_Window;

namespace engine {

// A rectangle in the desktop's points.
struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Where a window of `width` x `height` opens on a display whose usable area is
// `usable`: centred, at that size when it fits, else shrunk to fit with its shape kept.
WindowRect fitToDisplay(int width, int height, const WindowRect& usable);

// The game's window with its GL context: OpenGL 3.3 core, or OpenGL ES 3 where the
// driver refuses core. SDL stays inside the .cpp.
//
//   std::string why;
//   auto w = SdlWindow::open({"Relay Haul", 1280, 720, false}, why);
//   if (!w) puts(why.c_str());   // no display: run headless
class SdlWindow {
 public:
  struct Spec {
    std::string title;
    int width = 1280, height = 720;
    bool fullscreen = false;
    // Render without any display through SDL's offscreen driver (headless screenshots).
    bool offscreen = false;
  };

  // A window that would not fit its display opens shrunk to fit (see fitToDisplay).
  // Null with the reason when there is no display to open on, including when SDL
  // fell back to its offscreen driver by itself (asked for with
  // SDL_VIDEODRIVER=offscreen, the window opens invisibly, for tests).
  static std::unique_ptr<SdlWindow> open(const Spec& spec, std::string& why);
  ~SdlWindow();

  // The size to draw at, in pixels.
  int drawableWidth() const;
  int drawableHeight() const;
  // The window's size in the desktop's points (the mouse's units; the settings' size).
  int width() const;
  int height() const;
  // A windowed size, in points (kept for when fullscreen ends).
  void setSize(int width, int height);
  bool fullscreen() const;
  void setFullscreen(bool on);
  void setIcon(const Image& icon);
  const char* videoDriver() const;
  bool gles() const { return gles_; }

  // Stand-ins while no renderer is wired: clear the frame to a colour and read
  // it back (before the swap, rows top first).
  void clear(float r, float g, float b);
  bool readPixels(Image& out);
  void swap();

 private:
  SdlWindow() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool gles_ = false;
};

}  // namespace engine
