#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/scenes/scene_loader.h"
#include "game/game.h"

namespace fuzz {

// The engine every scene fuzzer starts from: the game's components, no network, the
// main menu loaded, and nothing left over from an earlier input.
inline std::unique_ptr<engine::Engine> menuEngine(const std::string& sceneDir) {
  game::resetProcessState();
  engine::EngineConfig config;
  config.sceneDir = sceneDir;
  config.registerComponents = &game::registerComponents;
  auto e = std::make_unique<engine::Engine>(std::move(config));
  e->platform().setReachability(engine::Reachability::NotReachable);
  e->loadStartScene("0_MainMenu");
  return e;
}

// The bytes parsed as a scene file and built over the running scene; false when
// the file is refused (the running scene stays).
inline bool replaceSceneWith(engine::Engine& e, const uint8_t* data, size_t size) {
  engine::SceneLoader loader(e.sceneHost());
  try {
    loader.replaceScene(
        loader.parseText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json"));
    return true;
  } catch (const engine::SceneError&) {
    return false;
  }
}

// What the scene fuzzer does with one input, shared with the test that replays the
// inputs it found: parse the bytes as a scene file, build it over the main menu and
// run a few frames. A refused file is fine; a crash, a leak or undefined behaviour
// is not. Returns whether the file loaded.
inline bool loadSceneInput(const uint8_t* data, size_t size, const std::string& sceneDir) {
  auto e = menuEngine(sceneDir);
  const bool loaded = replaceSceneWith(*e, data, size);
  for (int i = 0; i < 3; ++i) e->frame(1.0f / 60.0f);
  return loaded;
}

}  // namespace fuzz
