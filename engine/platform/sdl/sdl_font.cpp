#include "engine/platform/sdl/sdl_font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/log/log.h"

namespace engine {
namespace {

constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
constexpr int kLargest = 512;  // pixels; a text taller than this is drawn at this size
// Sizes kept open at once: a layout uses a handful; a window dragged through every
// size would otherwise open a font (and its glyph cache) for each pixel height.
constexpr size_t kOpenSizes = 16;

class SdlFont final : public FontRasterizer {
 public:
  explicit SdlFont(std::string file) : file_(std::move(file)) {}
  ~SdlFont() override {
    for (const Open& o : fonts_) TTF_CloseFont(o.font);
    TTF_Quit();
  }
  SdlFont(const SdlFont&) = delete;
  SdlFont& operator=(const SdlFont&) = delete;

  bool rasterize(std::string_view utf8, int pixelHeight, Image& out) override {
    if (pixelHeight <= 0 || utf8.empty()) return false;
    TTF_Font* font = fontFor(std::min(pixelHeight, kLargest));
    if (!font) return false;
    text_.assign(utf8);  // SDL2_ttf wants a terminated string
    SDL_Surface* drawn = TTF_RenderUTF8_Blended(font, text_.c_str(), SDL_Color{255, 255, 255, 255});
    if (!drawn) return false;
    // Rows of a surface carry their own pitch: copy them one by one as RGBA.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(drawn);
    if (!rgba) return false;
    out.width = rgba->w;
    out.height = rgba->h;
    out.rgba.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
    if (SDL_MUSTLOCK(rgba)) SDL_LockSurface(rgba);
    const auto* src = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y)
      std::memcpy(out.rgba.data() + static_cast<size_t>(y) * rgba->w * 4, src + y * rgba->pitch,
                  static_cast<size_t>(rgba->w) * 4);
    if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
  }

  bool open() { return TTF_Init() == 0 && fontFor(32); }

 private:
  // Opened per pixel height, at the point size whose line is that tall; the size
  // used longest ago is closed to make room.
  TTF_Font* fontFor(int pixelHeight) {
    ++clock_;
    for (Open& o : fonts_)
      if (o.pixelHeight == pixelHeight) {
        o.lastUse = clock_;
        return o.font;
      }
    TTF_Font* probe = TTF_OpenFont(file_.c_str(), pixelHeight);
    if (!probe) return nullptr;
    int line = std::max(1, TTF_FontHeight(probe));
    int points =
        std::max(1, static_cast<int>(std::lround(pixelHeight * double(pixelHeight) / line)));
    TTF_Font* font = probe;
    if (points != pixelHeight) {
      TTF_CloseFont(probe);
      font = TTF_OpenFont(file_.c_str(), points);
      if (!font) return nullptr;
    }
    if (fonts_.size() >= kOpenSizes) {
      auto oldest = std::min_element(fonts_.begin(), fonts_.end(),
                                     [](const Open& a, const Open& b) { return a.lastUse < b.lastUse; });
      TTF_CloseFont(oldest->font);
      *oldest = {pixelHeight, font, clock_};
    } else {
      fonts_.push_back({pixelHeight, font, clock_});
    }
    return font;
  }

  std::string file_;
  struct Open {
    int pixelHeight;
    TTF_Font* font;
    uint64_t lastUse;
  };
  std::vector<Open> fonts_;
  uint64_t clock_ = 0;
  std::string text_;
};

}  // namespace

std::unique_ptr<FontRasterizer> createSdlFont(Log& log, const std::filesystem::path& file) {
  std::vector<std::string> candidates;
  if (!file.empty())
    candidates.push_back(file.string());
  else
    candidates.assign(std::begin(kFontFiles), std::end(kFontFiles));
  for (const std::string& f : candidates) {
    if (!std::filesystem::exists(f)) continue;
    auto font = std::make_unique<SdlFont>(f);
    if (font->open()) return font;
    log.error("font '" + f + "' cannot be opened: " + SDL_GetError());
    return nullptr;
  }
  log.error("no font found (install fonts-dejavu-core): the screens show no text");
  return nullptr;
}

}  // namespace engine
