#pragma once

#include <filesystem>
#include <string>

#include "engine/render/image.h"
#include "engine/roads/road_network.h"

namespace engine {
class Engine;
}

namespace app {

struct SessionOptions;

// The gameplay map from above, north (+z) up, 2 m a pixel (coarser for a map over
// 8 km, so the picture is at most 4096 pixels a side): the terrain shaded by
// its slopes and tinted by height, every leg's road in its level's colour (yards
// paler), delivery points as white squares ringed in their level's colour,
// obstacles red, water blue, gates yellow. Reads the map from a loaded gameplay
// scene; returns false with the reason in `error`.
bool drawMap(engine::Engine& engine, const engine::RoadNetwork& roads, engine::Image& out,
             std::string& error);
// The same with the roads the scene loaded (its assets).
bool drawMap(engine::Engine& engine, engine::Image& out, std::string& error);

// `relayhaul --map FILE.png`: loads the gameplay scene headless and writes the
// picture. Returns the exit code.
int writeMapPicture(SessionOptions options, const std::filesystem::path& file);

}  // namespace app
