/*
 * Builds a new scene beside the old one and replaces the old only at the end. beginSceneBuild
 * takes a fresh handle and returns the previous one, which must go back to either finishSceneBuild
 * or abandonSceneBuild.
 */
#include "engine/core/engine.h"

namespace engine {

int Engine::beginSceneBuild() {
  int previous = sceneHandle_;
  sceneHandle_ = nextSceneHandle_++;
  return previous;
}

Component& Engine::attachUnawoken(GameObject& object, const TypeInfo& type) {
  return attach(object, type);
}

void Engine::abandonSceneBuild(int previous, const std::vector<GameObject*>& created) {
  for (GameObject* o : created)
    if (o->isAlive()) destroyImmediate(*o);
  sceneHandle_ = previous;
}

void Engine::finishSceneBuild(int previous, std::string name,
                              const std::vector<GameObject*>& created, SceneAssets assets) {
  // Runs before any new object awakes, so awake code does not meet the old scene's roots.
  for (GameObject* o : objects())
    if (o->sceneHandle_ == previous && o->sceneHandle_ != 0 && o->parent() == nullptr)
      destroyImmediate(*o);
  sceneName_ = std::move(name);
  assets_ = std::move(assets);
  if (assets_.roads) {
    lastRoads_.roads = assets_.roads;
    lastRoads_.roadsFile = assets_.roadsFile;
    lastRoads_.roadsWritten = assets_.roadsWritten;
    lastRoads_.roadsBytes = assets_.roadsBytes;
  }
  if (!assets_.roadsProblem.empty()) log_.error(assets_.roadsProblem);
  for (GameObject* o : created)
    for (size_t k = 0; k < o->components().size(); ++k) {
      if (!o->isAlive()) break;
      Component& c = *o->components()[k];
      if (c.isRemoved()) continue;
      lifecycle_.awake(c);
    }
  // Starts are queued only after every awake has run.
  for (GameObject* o : created)
    if (o->isAlive() && o->activeInHierarchy())
      for (const auto& c : o->components()) lifecycle_.queueStart(*c);
}

}  // namespace engine
