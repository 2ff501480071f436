#pragma once

#include <filesystem>
#include <memory>

#include "engine/render/font.h"

namespace engine {

class Log;

// The window build's text: a TrueType font through SDL2_ttf, DejaVu Sans Bold from
// Debian's fonts-dejavu-core unless `file` names another. Null (with one error
// line) when no font can be opened; the screens then draw no text.
std::unique_ptr<FontRasterizer> createSdlFont(Log& log, const std::filesystem::path& file = {});

}  // namespace engine
