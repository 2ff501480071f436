/*
 * Runs the game frame by frame and owns the systems that a frame passes through. Game code is
 * called through guard(), which turns its exceptions into log lines so the rest of the frame goes
 * on. Scene loads and ordinary destruction are only recorded when asked for; frame() carries them
 * out near its end, once starts, updates, tweens and routines have run. Between those points,
 * object pointers held by the running steps stay usable.
 */
#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/frame_view_builder.h"
#include "engine/roads/road_network.h"
#include "engine/packages/builtin.h"
#include "engine/packages/effects.h"
#include "engine/packages/vehicles.h"
#include "engine/scenes/scene_loader.h"

namespace engine {

// config_ is declared before store_, so it is already filled when the store is taken out of it;
// the parameter itself has been moved from by then.
Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      store_(config_.store ? std::move(config_.store) : Store::inMemory()),
      scheduler_(clock_,
                 [this](Component& owner, const std::function<void()>& step) {
                   guard("routine", &owner, step);
                 }),
      tweens_(
          clock_,
          [](void* self, GameObject& target, const std::string& method) {
            // This callback captures nothing and gets the engine back through the self pointer,
            // which is the `this` passed after it.
            static_cast<Engine*>(self)->callMethod(target, method, "tween completion");
          },
          this),
      physics_(log_, [this](std::string_view handler, const Component& c,
                            const std::function<void()>& hook) { guard(handler, &c, hook); }),
      materials_(std::make_unique<std::unordered_map<std::string, Material>>()) {
  PlayerPrefs::bind(store_.get());
  platform_.onEvent([this](std::string_view event, std::string_view detail) {
    nlohmann::json e{{"kind", "event"}, {"event", event}};
    // The detail is passed on only for the two URL events; for other events it is dropped.
    if (event == "open_url" || event == "open_url_refused") e["url"] = detail;
    emit(std::move(e));
  });
  registerEngineComponents(registry_);
  if (config_.registerComponents) config_.registerComponents(registry_);
}

Engine::~Engine() {
  frameView_.reset();
  // Hooks of a dying engine would reach half-destroyed systems: tear down quietly.
  world_.dropAllQuietly();
  lifecycle_.forgetTracked();
  // Unbinds only its own store, so a binding made since by another engine stays in place.
  if (PlayerPrefs::bound() == store_.get()) PlayerPrefs::bind(nullptr);
}

Material& Engine::material(const std::string& name) {
  // Creates the material on first request. The map never moves its elements when it grows, so
  // references handed out earlier stay valid.
  auto [it, inserted] = materials_->try_emplace(name);
  if (inserted) it->second.name = name;
  return it->second;
}

const std::unordered_map<std::string, Material>& Engine::materials() const { return *materials_; }

void Engine::emit(nlohmann::json event) {
  if (eventSink_) eventSink_(event);
}

// ---- objects ----

GameObject& Engine::createObject(std::string name, GameObject* parent) {
  GameObject& o = world_.create(std::move(name), sceneHandle_);
  if (parent) o.setParent(parent, false);
  return o;
}

Component& Engine::addComponent(GameObject& object, const TypeInfo& type) {
  Component& c = attach(object, type);
  lifecycle_.awake(c);
  // Read after Awake, which may itself have deactivated or destroyed the object; then no Start is
  // queued.
  if (object.activeInHierarchy_ && object.alive_) lifecycle_.queueStart(c);
  return c;
}

Component& Engine::addComponent(GameObject& object, std::type_index type) {
  const TypeInfo* info = registry_.find(type);
  if (!info) throw std::logic_error(std::string("component type not registered: ") + type.name());
  return addComponent(object, *info);
}

void Engine::startRoutine(Component& owner, Routine routine) {
  scheduler_.start(owner, owner.routines_, std::move(routine));
}

void Engine::invoke(Component& owner, std::string_view method, float seconds) {
  // Copied because the caller's view may be gone when the delay ends.
  std::string name(method);
  scheduler_.callLater(owner, owner.routines_, seconds,
                       [this, &owner, name] { callMethod(owner, name, "Invoke"); });
}

Component& Engine::attach(GameObject& object, const TypeInfo& type) {
  std::unique_ptr<Component> c = type.create();
  c->type_ = &type;
  c->typeName_ = type.name;
  return lifecycle_.adopt(object, std::move(c), type.hasUpdate, type.follow != nullptr);
}

GameObject* Engine::findActive(std::string_view name) const { return world_.findActive(name); }

GameObject& Engine::find(std::string_view name) const {
  if (GameObject* o = findActive(name)) return *o;
  throw MissingObject("no active object named '" + std::string(name) + "'");
}

std::vector<GameObject*> Engine::objects() const { return world_.objects(); }

void Engine::destroy(GameObject& o) {
  // A second request in the same frame stops here, so an object is not queued twice.
  if (!o.alive_ || o.destroyPending_) return;
  o.destroyPending_ = true;
  world_.doom(o);
}

void Engine::destroyImmediate(GameObject& o) {
  if (!o.alive_) return;
  // The parent must forget the object first, or its child list would keep a pointer to memory that
  // is later recycled.
  if (o.parent_) std::erase(o.parent_->children_, &o);
  o.parent_ = nullptr;
  lifecycle_.teardown(o);
}

void Engine::removeComponent(Component& c) { lifecycle_.remove(c); }

void Engine::keepAcrossLoads(GameObject& o) {
  // Climbs to the topmost parent first, so asking for any child keeps the whole tree.
  GameObject* root = &o;
  while (root->parent_) root = root->parent_;
  std::vector<GameObject*> stack{root};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    // Handle 0 sets the object apart from the numbered scenes, whose counter starts at 1.
    g->sceneHandle_ = 0;
    stack.insert(stack.end(), g->children_.begin(), g->children_.end());
  }
}

void Engine::flushDestroyed() {
  // Repeats because teardown hooks may destroy further objects, which arrive as a new batch.
  // Objects already torn down by destroyImmediate() fall out at its alive check. Memory is
  // recycled only after the last batch, as the batches hold plain pointers.
  while (world_.takeDoomed(doomedBatch_))
    for (GameObject* o : doomedBatch_) destroyImmediate(*o);
  lifecycle_.compact();
  world_.recycleBuried();
}

bool Engine::callMethod(Component& c, std::string_view method, std::string_view caller) {
  const auto* fn = c.type().method(method);
  if (!fn) {
    log_.error(std::string(caller) + ": " + c.type().name + " on '" + c.gameObject().name() +
               "' has no operation '" + std::string(method) + "'");
    return false;
  }
  std::string handler = c.type().name + "." + std::string(method);
  guard(handler, &c, [&] { (*fn)(c); });
  // True means the operation was found and called; if it threw, guard() has logged that and the
  // result is still true.
  return true;
}

// The first component in order that offers the operation takes the call, and later ones are not
// asked. Removed components still in the list are passed over.
bool Engine::callMethod(GameObject& target, std::string_view method, std::string_view caller) {
  for (size_t i = 0; i < target.components_.size(); ++i) {
    Component& c = *target.components_[i];
    if (c.removed_) continue;
    if (const auto* fn = c.type().method(method)) {
      std::string handler = c.type().name + "." + std::string(method);
      guard(handler, &c, [&] { (*fn)(c); });
      return true;
    }
  }
  log_.error(std::string(caller) + ": no operation '" + std::string(method) + "' on object '" +
             target.name() + "'");
  return false;
}

void Engine::reportError(std::string_view handler, const Component* c, const char* what) {
  std::string line(handler);
  if (c) {
    // A bare hook name gets the type in front, while a name with a dot already has it. For a type
    // T on object A, "follow" becomes "T.follow on 'A'", and "T.open" is left as it is before the
    // object is added.
    if (line.find('.') == std::string::npos) line = c->type().name + "." + line;
    line += " on '" + c->gameObject().name() + "'";
  }
  line += ": ";
  line += what;
  log_.error(line);
}

// ---- scenes ----

int Engine::sceneIndex() const {
  auto& scenes = config_.buildScenes;
  auto it = std::find(scenes.begin(), scenes.end(), sceneName_);
  return it == scenes.end() ? -1 : static_cast<int>(it - scenes.begin());
}

void Engine::loadScene(std::string_view name) {
  // There is one pending slot, so a later request replaces an earlier one, async or not.
  pendingLoad_ = std::make_unique<PendingLoad>(PendingLoad{std::string(name), false, clock_.frameCount()});
}

void Engine::loadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(config_.buildScenes.size())) {
    log_.error("no scene with build index " + std::to_string(buildIndex));
    return;
  }
  loadScene(config_.buildScenes[static_cast<size_t>(buildIndex)]);
}

// The stored frame is the one in which the load must still wait. Asked during frame 10 it stores
// 10 and loads in frame 11; asked between frames 10 and 11 it stores 11 and loads in frame 12.
void Engine::loadSceneAsync(std::string_view name) {
  // Asked between frames counts as asked in the coming frame.
  uint64_t frame = clock_.frameCount() + (inFrame_ ? 0 : 1);
  pendingLoad_ = std::make_unique<PendingLoad>(PendingLoad{std::string(name), true, frame});
}

void Engine::loadStartScene(std::string_view name) {
  SceneLoader loader(sceneHost());
  SceneFile file = loader.parse(std::string(name));  // throws SceneError
  loader.replaceScene(file);
}

void Engine::applySceneLoad() {
  if (!pendingLoad_) return;
  // An async load completes on the frame after it was asked for.
  if (pendingLoad_->async && pendingLoad_->frame == clock_.frameCount()) return;
  // Emptied before loading, so a load requested by an Awake of the new scene stays pending for a
  // later frame instead of being wiped here.
  PendingLoad load = std::move(*pendingLoad_);
  pendingLoad_.reset();
  SceneLoader loader(sceneHost());
  try {
    // Parsing comes before replacing, so a file that fails to parse leaves the running scene as it
    // was, with an error line and no scene event.
    SceneFile file = loader.parse(load.name);
    loader.replaceScene(file);
  } catch (const SceneError& e) {
    log_.error(e.what());
    return;
  }
  emit({{"kind", "event"}, {"event", "scene"}, {"name", load.name},
        {"how", load.async ? "async" : "single"}});
}

// ---- frames ----

void Engine::followCameras() {
  // Each camera has its own guard, so one that throws does not keep the others from following.
  for (Component* c : lifecycle_.followers())
    if (c->object_->activeInHierarchy_)
      guard("follow", c, [&] { c->type_->follow(*c, clock_.deltaTime()); });
}

VehicleController* Engine::drivenVehicle() {
  // The kept lists of active cameras and vehicles stand in for a walk of every
  // object each frame; both classes are final, so an exact type finds them all.
  VehicleController* driven = nullptr;
  const auto& cameras = lifecycle_.activeOfTypes({typeid(VehicleCamera)});
  if (!cameras.empty())
    if (GameObject* t = static_cast<VehicleCamera*>(cameras.front())->target.get())
      driven = t->tryGet<VehicleController>();
  // Reached when there is no active camera, or when the first one's target is gone or carries no
  // vehicle; other cameras are not tried.
  if (!driven) {
    const auto& vehicles = lifecycle_.activeOfTypes({typeid(VehicleController)});
    if (!vehicles.empty()) driven = static_cast<VehicleController*>(vehicles.front());
  }
  return driven;
}

void Engine::frame(float realDelta) {
  inFrame_ = true;
  clock_.beginFrame(realDelta);
  scheduler_.beginFrame();
  for (auto& service : services_) service();
  // Must come before the physics step, so that this frame's step already moves the vehicle by
  // these inputs.
  if (drive_.busy()) drive_.apply(drivenVehicle());
  physics_.step(clock_.deltaTime());
  lifecycle_.runStarts();
  lifecycle_.runUpdates();
  tweens_.advance();
  scheduler_.resumeDue();
  // Placed after all the steps that run game code, so a load they request takes effect in this
  // frame, and before the cameras, so a new scene's cameras are in position for its first view.
  applySceneLoad();
  followCameras();
  flushDestroyed();
  // Input closes its frame last, after every step that could still read it.
  platform_.input().endFrame();
  inFrame_ = false;
}

}  // namespace engine

namespace engine {

const FrameView& Engine::frameView(int width, int height, float alpha, const DrawList2D* overlay,
                                   const TextureSet* textures) {
  // The builder is made on the first request, so an engine that is never drawn has none. A detail
  // level chosen earlier was kept in graphicsDetail_ and is applied now.
  if (!frameView_) {
    frameView_ = std::make_unique<FrameViewBuilder>(log_);
    frameView_->setDetail(graphicsDetail_);
  }
  return frameView_->build(*this, width, height, alpha, overlay, textures);
}

void Engine::setGraphicsDetail(GraphicsDetail detail) {
  graphicsDetail_ = detail;
  if (frameView_) frameView_->setDetail(detail);
}

}  // namespace engine
