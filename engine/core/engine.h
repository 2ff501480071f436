#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/input/drive_input.h"
#include "engine/log/log.h"
#include "engine/objects/game_object.h"
#include "engine/objects/lifecycle.h"
#include "engine/objects/object_world.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/registry/registry.h"
#include "engine/routines/scheduler.h"
#include "engine/scenes/scene_assets.h"
#include "engine/scenes/scene_error.h"
#include "engine/scenes/scene_host.h"
#include "engine/store/store.h"
#include "engine/time/clock.h"
#include "engine/tweens/tween.h"
#include "engine/ui/ui_host.h"

namespace engine {

class AdsSdk;
class FrameViewBuilder;
enum class GraphicsDetail : uint8_t;
struct RoadNetwork;
class Terrain;
class TextureSet;
struct DrawList2D;
struct FrameView;
class VehicleController;
struct Material;

struct EngineConfig {
  std::filesystem::path sceneDir;
  // Scenes by build index.
  std::vector<std::string> buildScenes{"0_MainMenu", "1_Levels", "2_GamePlay"};
  std::unique_ptr<Store> store;  // in memory when not given
  // Registers the game's component types (after the engine's own).
  std::function<void(Registry&)> registerComponents;
};

// Our engine: objects and scenes, the frame loop, time, routines, tweens, physics,
// store, log and platform. One frame, in order (see frame()):
//   1. input and platform events (fed by the front end before the frame)
//   2. physics fixed steps, then trigger and collision entries
//   3. Start of components not started yet, then Update of every active component
//   4. tweens advance and deliver their completion calls
//   5. routines whose wait is over resume
//   6. a scene load requested this frame (or an async one from the last) takes effect
//   7. cameras follow their targets (and a window build renders)
// then objects destroyed during the frame are recycled.
class Engine final : public ui::UiHost, private ObjectHost, private SceneHost {
 public:
  using EventSink = std::function<void(const nlohmann::json&)>;

  explicit Engine(EngineConfig config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Registry& registry() { return registry_; }
  Clock& time() { return clock_; }
  const Clock& time() const override { return clock_; }
  Scheduler& routines() { return scheduler_; }
  Tweens& tweens() { return tweens_; }
  Store& store() { return *store_; }
  Log& log() override { return log_; }
  Platform& platform() { return platform_; }
  Input& input() override { return platform_.input(); }
  Physics& physics() override { return physics_; }
  // The driven vehicle's inputs: every writer holds its axes here (see DriveInput for
  // who wins); the frame writes the result into drivenVehicle() before physics.
  DriveInput& drive() override { return drive_; }
  // The vehicle the follow camera is on, else the first active one; null when none.
  [[nodiscard]] VehicleController* drivenVehicle();
  Material& material(const std::string& name);
  const std::unordered_map<std::string, Material>& materials() const;
  // Uniform random numbers, seeded per session so runs repeat.
  float randomRange(float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random_);
  }
  void seedRandom(uint32_t seed) { random_.seed(seed); }
  AdsSdk* ads() const override { return ads_; }
  void setAds(AdsSdk* ads) { ads_ = ads; }

  // Structured events ("scene", "sound", "open_url", "quit", ads calls), as JSON
  // objects with "kind" set.
  void setEventSink(EventSink sink) { eventSink_ = std::move(sink); }
  void emit(nlohmann::json event);

  // ---- objects ----
  GameObject& createObject(std::string name, GameObject* parent = nullptr);
  // Adds and awakes a component on a live object.
  Component& addComponent(GameObject& object, const TypeInfo& type) override;
  // Destroys at the end of the frame.
  void destroy(GameObject& object);
  // Takes the object out of the game now (hooks run, look-ups and references stop
  // finding it); its memory goes at the end of the frame.
  void destroyImmediate(GameObject& object);
  void removeComponent(Component& component) override;
  // The object (with its children) survives scene loads.
  void keepAcrossLoads(GameObject& object);

  // The first active object with exactly that name, or null. Indexed by name.
  [[nodiscard]] GameObject* findActive(std::string_view name) const;
  // As findActive, for look-ups the game relies on: throws MissingObject.
  GameObject& find(std::string_view name) const;
  // The first active object carrying a T.
  template <class T>
  [[nodiscard]] T* findComponent() const;
  // Live objects in creation order.
  std::vector<GameObject*> objects() const override;
  // Calls f(GameObject&) for each live object in creation order, without a copy of
  // the list (the renderer walks them every frame). f must not create or destroy.
  template <class F>
  void forEachObject(F&& f) const {
    for (GameObject* o : world_.all())
      if (o->isAlive()) f(*o);
  }
  // The components of these exact types on active objects, in the order
  // forEachObject meets them, kept up to date as the scene changes: the frame view
  // walks only what it draws. `structureVersion` moves whenever any object gains or
  // loses a component or changes parent.
  const std::vector<Component*>& activeComponents(std::initializer_list<std::type_index> types) {
    return lifecycle_.activeOfTypes(types);
  }
  uint64_t structureVersion() const { return lifecycle_.structureVersion(); }

  // Calls an operation without arguments by name on whichever component of the
  // object offers it, guarded. Returns false (and logs) when none does.
  bool callMethod(GameObject& target, std::string_view method, std::string_view caller);
  bool callMethod(Component& component, std::string_view method, std::string_view caller);

  // ---- scenes ----
  // Replaces the current scene at step 6 of this frame.
  void loadScene(std::string_view name);
  void loadScene(int buildIndex);
  // Replaces the current scene one frame later.
  void loadSceneAsync(std::string_view name);
  // Loads the first scene now (objects created, Awake run). Throws SceneError.
  void loadStartScene(std::string_view name);
  const std::string& sceneName() const override { return sceneName_; }
  // Another value for every scene loaded (a level restarted included).
  [[nodiscard]] int sceneToken() const override { return sceneHandle_; }
  int sceneIndex() const;
  const std::filesystem::path& sceneDir() const { return config_.sceneDir; }
  // The running scene's assets (its roads, its heightfield), loaded with the scene by
  // the scene loader and shared by every reader.
  const SceneAssets& sceneAssets() const override { return assets_; }
  const SceneAssets& lastRoads() const override { return lastRoads_; }
  // The running scene's roads (its roads file beside the scene file), or null when it
  // has none or the file was refused (logged when the scene loaded).
  [[nodiscard]] const RoadNetwork* roads() const override { return assets_.roads.get(); }
  // The running scene's heightfield, or null.
  [[nodiscard]] Terrain* ground() const override { return assets_.ground.get(); }
  // What the scene loader builds scenes through.
  SceneHost& sceneHost() { return *this; }

  // ---- frames ----
  void frame(float realDelta);
  // Services outside the scene (the ad network) do their work at step 1 of every
  // frame, so their callbacks reach the game as platform events do.
  void addFrameService(std::function<void()> service) override {
    services_.push_back(std::move(service));
  }

  // Step 7: the snapshot of this frame that the backends draw, seen over a screen of
  // that size, bodies `alpha` of the way into the next fixed step; `overlay` and
  // `textures` (the 2D layer) ride along. Valid until the next call.
  const FrameView& frameView(int width, int height, float alpha,
                             const DrawList2D* overlay = nullptr,
                             const TextureSet* textures = nullptr);
  // The player's graphics setting, for every frame view from now on.
  void setGraphicsDetail(GraphicsDetail detail);

  // Runs `f` with the engine's guard: a MissingObject (or any other error) from game
  // code becomes one error line naming the handler and the object.
  template <class F>
  void guard(std::string_view handler, const Component* component, F&& f);
  void reportError(std::string_view handler, const Component* component, const char* what);
  void guardCall(std::string_view handler, const Component* component,
                 const std::function<void()>& hook) override {
    guard(handler, component, hook);
  }

 private:
  friend class GameObject;
  friend class Component;

  struct PendingLoad {
    std::string name;
    bool async = false;
    uint64_t frame = 0;
  };

  // Adds without Awake (a scene load awakes all its objects once they all exist).
  Component& attach(GameObject& object, const TypeInfo& type);
  // SceneHost
  const Registry& sceneRegistry() const override { return registry_; }
  const std::filesystem::path& sceneFolder() const override { return config_.sceneDir; }
  int beginSceneBuild() override;
  GameObject& createSceneObject(std::string name) override { return createObject(std::move(name)); }
  Component& attachUnawoken(GameObject& object, const TypeInfo& type) override;
  void abandonSceneBuild(int previous, const std::vector<GameObject*>& created) override;
  void finishSceneBuild(int previous, std::string name, const std::vector<GameObject*>& created,
                        SceneAssets assets) override;
  void flushDestroyed();
  // ObjectHost
  void activeChanged(GameObject& o, bool nowActive) override {
    lifecycle_.activeChanged(o, nowActive);
  }
  void parentChanged(GameObject&) override { lifecycle_.parentChanged(); }
  void nameChanging(GameObject& o) override { world_.unindex(o); }
  void nameChanged(GameObject& o) override { world_.index(o); }
  Component& addComponent(GameObject& object, std::type_index type) override;
  void startRoutine(Component& owner, Routine routine) override;
  void invoke(Component& owner, std::string_view method, float seconds) override;
  void applySceneLoad();
  void followCameras();

  EngineConfig config_;
  Log log_;
  Clock clock_;
  Registry registry_;
  std::unique_ptr<Store> store_;
  Platform platform_;
  Scheduler scheduler_;
  Tweens tweens_;
  Physics physics_;
  DriveInput drive_;
  AdsSdk* ads_ = nullptr;
  EventSink eventSink_;
  std::vector<std::function<void()>> services_;
  std::mt19937 random_{0};
  std::unique_ptr<std::unordered_map<std::string, Material>> materials_;  // by name

  ObjectWorld world_{*this, *this};  // the objects, their names and their memory
  Lifecycle lifecycle_{world_, scheduler_,
                       [this](std::string_view hook, const Component* c, const char* what) {
                         reportError(hook, c, what);
                       }};
  std::vector<GameObject*> doomedBatch_;  // reused by flushDestroyed
  bool inFrame_ = false;

  std::string sceneName_;
  int sceneHandle_ = 0;
  int nextSceneHandle_ = 1;
  std::unique_ptr<PendingLoad> pendingLoad_;
  SceneAssets assets_;     // the running scene's
  SceneAssets lastRoads_;  // the roads read last (their fields only), for the next scene
  GraphicsDetail graphicsDetail_{1};  // GraphicsDetail::High, declared only here
  std::unique_ptr<FrameViewBuilder> frameView_;  // last: it goes before the objects
};

template <class T>
T* Engine::findComponent() const {
  for (GameObject* o : world_.all())
    if (o->isAlive() && o->activeInHierarchy())
      if (T* t = o->tryGet<T>()) return t;
  return nullptr;
}

template <class F>
void Engine::guard(std::string_view handler, const Component* component, F&& f) {
  try {
    f();
  } catch (const MissingObject& e) {
    reportError(handler, component, e.what());
  } catch (const std::exception& e) {
    reportError(handler, component, e.what());
  }
}

}  // namespace engine
