/*
 * Hands out pooled object shells and takes them back. A shell goes from create to live_, to
 * zombies_ through bury, and to freeShells_ in recycleBuried, after which create may use it again;
 * shells_ owns it throughout, so its address stays valid. Until recycleBuried runs, live_ may hold
 * dead objects, hence the alive_ checks.
 */
#include "engine/objects/object_world.h"

#include <algorithm>

#include "engine/objects/game_object.h"

namespace engine {

ObjectWorld::~ObjectWorld() = default;

GameObject& ObjectWorld::create(std::string name, int sceneHandle) {
  GameObject* o;
  if (!freeShells_.empty()) {
    o = freeShells_.back();
    freeShells_.pop_back();
  } else {
    shells_.push_back(std::unique_ptr<GameObject>(new GameObject(engine_, host_)));
    o = shells_.back().get();
  }
  o->name_ = std::move(name);
  o->tag_ = "Untagged";
  // Drops the last object's pose and watcher. generation_ is not reset, or references to that
  // object could match the new one.
  o->transform_ = Transform(*o);
  o->parent_ = nullptr;
  o->children_.clear();
  o->activeSelf_ = true;
  o->activeInHierarchy_ = true;
  o->destroyPending_ = false;
  o->creationOrder_ = nextCreation_++;
  o->sceneHandle_ = sceneHandle;
  o->alive_ = true;
  live_.push_back(o);
  index(*o);
  return *o;
}

void ObjectWorld::index(GameObject& o) { byName_[o.name_].push_back(&o); }

// Call before name_ changes: the entry is found by the current name.
void ObjectWorld::unindex(GameObject& o) {
  auto it = byName_.find(o.name_);
  if (it == byName_.end()) return;
  std::erase(it->second, &o);
  if (it->second.empty()) byName_.erase(it);
}

GameObject* ObjectWorld::findActive(std::string_view name) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return nullptr;
  for (GameObject* o : it->second)
    if (o->alive_ && o->activeInHierarchy_) return o;
  return nullptr;
}

std::vector<GameObject*> ObjectWorld::objects() const {
  std::vector<GameObject*> out;
  for (GameObject* o : live_)
    if (o->alive_) out.push_back(o);
  return out;
}

bool ObjectWorld::takeDoomed(std::vector<GameObject*>& out) {
  out.clear();
  // Objects doomed while the caller works through out land in the emptied queue, for the next
  // call.
  out.swap(doomed_);
  return !out.empty();
}

void ObjectWorld::keepUntilFrameEnd(std::unique_ptr<Component> c) {
  removedComponents_.push_back(std::move(c));
}

void ObjectWorld::recycle(GameObject& o) {
  o.components_.clear();
  o.children_.clear();
  o.parent_ = nullptr;
  freeShells_.push_back(&o);
}

void ObjectWorld::recycleBuried() {
  removedComponents_.clear();
  if (zombies_.empty()) return;
  // Must precede reuse: a shell alive again would be listed in live_ twice.
  std::erase_if(live_, [](GameObject* o) { return !o->alive_; });
  for (GameObject* o : zombies_) recycle(*o);
  zombies_.clear();
}

void ObjectWorld::dropAllQuietly() {
  for (auto& shell : shells_)
    if (shell->alive_) {
      shell->alive_ = false;
      shell->components_.clear();
    }
}

}  // namespace engine
