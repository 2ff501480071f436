#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/physics/bodies.h"
#include "engine/roads/road_network.h"
#include "engine/scenery/scenery_file.h"
#include "engine/settings/settings.h"
#include "engine/ui/screens.h"
#include "fuzz/load_scene_input.h"
#include "game/game.h"

namespace fuzz {

// What each fuzzer does with one input, shared with the test that replays the inputs
// kept in fuzz/regressions/<target>/. A refused input is fine; a crash, a hang, a
// leak or undefined behaviour is not. Each returns whether the input was accepted.

// The bytes as a file of the given name in a private scratch folder (the loaders
// read files, as the game does).
inline std::filesystem::path scratchFile(const std::string& name, const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("relayhaul_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  const auto file = dir / name;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return file;
}

// A heightfield, binary (first byte even) or JSON: loaded, given to the physics as
// ground and read back at points in and around it.
inline bool heightfieldInput(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  const bool binary = data[0] % 2 == 0;
  const auto file = scratchFile(binary ? "terrain.bin" : "terrain.json", data + 1, size - 1);
  game::resetProcessState();
  engine::EngineConfig config;
  engine::Engine e(std::move(config));
  auto& ground = e.createObject("Terrain");
  auto& t = ground.addComponent<engine::Terrain>();
  try {
    t.loadHeightmap(file.string());
  } catch (const std::runtime_error&) {
    return false;
  }
  ground.addComponent<engine::Collider>().shape = engine::ColliderShape::Terrain;
  e.frame(1.0f / 60.0f);
  volatile float sum = 0;
  for (float x : {-1e9f, 0.0f, 1.5f, t.sizeX() / 2, t.sizeX(), 1e9f})
    for (float z : {-1e9f, 0.0f, 2.5f, t.sizeZ() / 2, t.sizeZ(), 1e9f}) sum = sum + t.heightAt(x, z);
  return true;
}

// A roads file: loaded and its roads looked up.
inline bool roadsInput(const uint8_t* data, size_t size) {
  std::string error;
  auto net = engine::RoadNetwork::load(scratchFile("roads.json", data, size), error);
  if (!net) return false;
  for (int level = 0; level <= 9; ++level) (void)net->find(level, 0);
  return true;
}

// A scenery file: loaded, and each instance's kind and paint looked up.
inline bool sceneryInput(const uint8_t* data, size_t size) {
  std::string error;
  auto f = engine::SceneryFile::load(scratchFile("scenery.json", data, size), error);
  if (!f) return false;
  float sum = 0;
  for (const engine::SceneryInstance& i : f->instances)
    sum += f->kinds.at(i.kind).paints.at(i.paint).r * i.scale;
  return sum >= 0;
}

// A settings file: loaded, and written back where it was accepted.
inline bool settingsInput(const uint8_t* data, size_t size) {
  engine::Log log;
  auto file = scratchFile("settings.json", data, size);
  auto s = engine::SettingsFile::load(file, log);
  for (const auto& b : s.values().keys) (void)s.values().keysFor(b.action);
  return s.writable() && s.save(log);
}

// A recording (a script) replayed through a headless session, as `relayhaul
// --headless --script FILE` would, for at most a few hundred frames.
inline bool recordingInput(const uint8_t* data, size_t size, const std::string& sceneDir) {
  game::resetProcessState();
  app::SessionOptions options;
  options.sceneDir = sceneDir;
  options.network = engine::Reachability::NotReachable;
  options.maxFrames = 240;
  app::Session session(options);
  std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream errors;
  return session.runScript(script, errors) == 0;
}

// Where a GL context can be had: draws a frame of the engine's scene with the
// screens' draw list (a null function: no frame is drawn).
using DrawFrame = void (*)(engine::Engine& engine, engine::ui::Screens& screens, int width, int height);

// A scene loaded over the main menu, then its 2D layer laid out and drawn into its
// draw list for a few frames at a small and a large size, and the frame drawn by
// `draw` where there is one.
inline bool sceneScreensInput(const uint8_t* data, size_t size, const std::string& sceneDir,
                              DrawFrame draw = nullptr) {
  auto e = menuEngine(sceneDir);
  engine::ui::Screens screens(*e, nullptr);
  const bool loaded = replaceSceneWith(*e, data, size);
  for (int i = 0; i < 3; ++i) {
    e->frame(1.0f / 60.0f);
    const int w = i == 1 ? 160 : 640, h = i == 1 ? 90 : 360;
    screens.draw(w, h);
    if (draw) draw(*e, screens, w, h);
  }
  return loaded;
}

}  // namespace fuzz
