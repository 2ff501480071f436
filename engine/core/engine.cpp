#include "engine/core/engine.h"

#include <algorithm>

#include "engine/packages/builtin.h"
#include "engine/packages/effects.h"
#include "engine/scenes/scene_loader.h"

namespace engine {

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
            static_cast<Engine*>(self)->callMethod(target, method, "tween completion");
          },
          this),
      physics_(log_, [this](std::string_view handler, const Component& c,
                            const std::function<void()>& hook) { guard(handler, &c, hook); }),
      materials_(std::make_unique<std::unordered_map<std::string, Material>>()) {
  PlayerPrefs::bind(store_.get());
  platform_.onEvent([this](std::string_view event, std::string_view detail) {
    nlohmann::json e{{"kind", "event"}, {"event", event}};
    if (event == "open_url") e["url"] = detail;
    emit(std::move(e));
  });
  registerEngineComponents(registry_);
  if (config_.registerComponents) config_.registerComponents(registry_);
}

Engine::~Engine() {
  // Hooks of a dying engine would reach half-destroyed systems: tear down quietly.
  world_.dropAllQuietly();
  if (PlayerPrefs::bound() == store_.get()) PlayerPrefs::bind(nullptr);
}

Material& Engine::material(const std::string& name) {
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
  awake(c);
  if (object.activeInHierarchy_ && object.alive_) queueStart(c);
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
  std::string name(method);
  scheduler_.callLater(owner, owner.routines_, seconds,
                       [this, &owner, name] { callMethod(owner, name, "Invoke"); });
}

Component& Engine::attach(GameObject& object, const TypeInfo& type) {
  std::unique_ptr<Component> c = type.create();
  c->object_ = &object;
  c->type_ = &type;
  c->typeName_ = type.name;
  c->serial_ = nextSerial_++;
  Component& ref = *c;
  object.components_.push_back(std::move(c));
  if (type.hasUpdate) updaters_.push_back(&ref);
  if (type.follow) followers_.push_back(&ref);
  return ref;
}

void Engine::awake(Component& c) {
  if (c.awoken_) return;
  c.awoken_ = true;
  guard("Awake", &c, [&] { c.Awake(); });
}

void Engine::queueStart(Component& c) {
  if (!c.started_) starters_.push_back(&c);
}

GameObject* Engine::findActive(std::string_view name) const { return world_.findActive(name); }

GameObject& Engine::find(std::string_view name) const {
  if (GameObject* o = findActive(name)) return *o;
  throw MissingObject("no active object named '" + std::string(name) + "'");
}

std::vector<GameObject*> Engine::objects() const { return world_.objects(); }

void Engine::activeChanged(GameObject& o, bool nowActive) {
  for (auto& c : o.components_) {
    if (c->removed_) continue;
    if (nowActive) {
      queueStart(*c);
    } else if (c->awoken_) {
      guard("OnDisable", c.get(), [&] { c->OnDisable(); });
      scheduler_.stopOwnedBy(c->routines_, false);
    }
  }
}

void Engine::teardown(GameObject& o) {
  if (!o.alive_) return;
  for (GameObject* child : std::vector<GameObject*>(o.children_)) teardown(*child);
  for (auto& c : o.components_) {
    if (c->removed_) continue;
    if (c->awoken_) {
      if (o.activeInHierarchy_) guard("OnDisable", c.get(), [&] { c->OnDisable(); });
      guard("OnDestroy", c.get(), [&] { c->OnDestroy(); });
    }
    scheduler_.stopOwnedBy(c->routines_, true);
    detachFromLists(*c);
    c->removed_ = true;
  }
  unindex(o);
  o.alive_ = false;
  ++o.generation_;
  o.activeInHierarchy_ = false;
  world_.bury(o);
}

void Engine::detachFromLists(Component& c) {
  auto clear = [&](auto& list) {
    for (auto& p : list)
      if (p == &c) {
        p = nullptr;
        updatersDirty_ = true;
      }
  };
  if (c.type_->hasUpdate) clear(updaters_);
  clear(starters_);
  if (c.type_->follow) std::erase(followers_, &c);
}

void Engine::destroy(GameObject& o) {
  if (!o.alive_ || o.destroyPending_) return;
  o.destroyPending_ = true;
  world_.doom(o);
}

void Engine::destroyImmediate(GameObject& o) {
  if (!o.alive_) return;
  if (o.parent_) std::erase(o.parent_->children_, &o);
  o.parent_ = nullptr;
  teardown(o);
}

void Engine::removeComponent(Component& c) {
  if (c.removed_) return;
  scheduler_.stopOwnedBy(c.routines_, true);
  guard("OnDestroy", &c, [&] { c.OnDestroy(); });
  detachFromLists(c);
  c.removed_ = true;
  GameObject& o = *c.object_;
  auto it = std::find_if(o.components_.begin(), o.components_.end(),
                         [&](const auto& p) { return p.get() == &c; });
  if (it != o.components_.end()) {
    world_.keepUntilFrameEnd(std::move(*it));
    o.components_.erase(it);
  }
}

void Engine::keepAcrossLoads(GameObject& o) {
  GameObject* root = &o;
  while (root->parent_) root = root->parent_;
  std::vector<GameObject*> stack{root};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->sceneHandle_ = 0;
    stack.insert(stack.end(), g->children_.begin(), g->children_.end());
  }
}

void Engine::flushDestroyed() {
  while (world_.takeDoomed(doomedBatch_))
    for (GameObject* o : doomedBatch_) destroyImmediate(*o);
  if (updatersDirty_) {
    std::erase(updaters_, nullptr);
    std::erase(starters_, nullptr);
    updatersDirty_ = false;
  }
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
  return true;
}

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
  pendingLoad_ = std::make_unique<PendingLoad>(PendingLoad{std::string(name), false, clock_.frameCount()});
}

void Engine::loadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(config_.buildScenes.size())) {
    log_.error("no scene with build index " + std::to_string(buildIndex));
    return;
  }
  loadScene(config_.buildScenes[static_cast<size_t>(buildIndex)]);
}

void Engine::loadSceneAsync(std::string_view name) {
  // Asked between frames counts as asked in the coming frame.
  uint64_t frame = clock_.frameCount() + (inFrame_ ? 0 : 1);
  pendingLoad_ = std::make_unique<PendingLoad>(PendingLoad{std::string(name), true, frame});
}

void Engine::loadStartScene(std::string_view name) {
  SceneLoader loader(*this);
  SceneFile file = loader.parse(std::string(name));  // throws SceneError
  loader.replaceScene(file);
}

void Engine::applySceneLoad() {
  if (!pendingLoad_) return;
  // An async load completes on the frame after it was asked for.
  if (pendingLoad_->async && pendingLoad_->frame == clock_.frameCount()) return;
  PendingLoad load = std::move(*pendingLoad_);
  pendingLoad_.reset();
  SceneLoader loader(*this);
  try {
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

void Engine::runStarts() {
  // Starts can add components: those start in this same pass.
  for (size_t i = 0; i < starters_.size(); ++i) {
    Component* c = starters_[i];
    if (!c || c->started_ || c->removed_ || !c->object_->activeInHierarchy_) continue;
    c->started_ = true;
    guard("Start", c, [&] { c->Start(); });
  }
  starters_.clear();
}

void Engine::runUpdates() {
  const size_t count = updaters_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = updaters_[i];
    if (!c || !c->started_ || !c->object_->activeInHierarchy_) continue;
    try {
      c->Update();
    } catch (const std::exception& e) {
      reportError("Update", c, e.what());
    }
  }
}

void Engine::followCameras() {
  for (Component* c : followers_)
    if (c->object_->activeInHierarchy_)
      guard("follow", c, [&] { c->type_->follow(*c, clock_.deltaTime()); });
}

void Engine::frame(float realDelta) {
  inFrame_ = true;
  clock_.beginFrame(realDelta);
  scheduler_.beginFrame();
  for (auto& service : services_) service();
  physics_.step(clock_.deltaTime());
  runStarts();
  runUpdates();
  tweens_.advance();
  scheduler_.resumeDue();
  applySceneLoad();
  followCameras();
  flushDestroyed();
  platform_.input().endFrame();
  inFrame_ = false;
}

}  // namespace engine
