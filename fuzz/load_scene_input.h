#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/engine.h"
#include "engine/scenes/scene_loader.h"
#include "game/game.h"

namespace fuzz {

// What the scene fuzzer does with one input, shared with the test that replays the
// inputs it found: parse the bytes as a scene file, build it over the main menu and
// run a few frames. A refused file is fine; a crash, a leak or undefined behaviour
// is not. Returns whether the file loaded.
inline bool loadSceneInput(const uint8_t* data, size_t size, const std::string& sceneDir) {
  game::resetProcessState();
  engine::EngineConfig config;
  config.sceneDir = sceneDir;
  config.registerComponents = &game::registerComponents;
  engine::Engine e(std::move(config));
  e.platform().setReachability(engine::Reachability::NotReachable);
  e.loadStartScene("0_MainMenu");
  engine::SceneLoader loader(e);
  bool loaded = false;
  try {
    engine::SceneFile file =
        loader.parseText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    loader.replaceScene(file);
    loaded = true;
  } catch (const engine::SceneError&) {
  }
  for (int i = 0; i < 3; ++i) e.frame(1.0f / 60.0f);
  return loaded;
}

}  // namespace fuzz
