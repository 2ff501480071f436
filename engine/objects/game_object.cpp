/*
 * Keeps an object's name, active state and place in the tree, and tells the host about changes
 * while the object is alive. Whether an object is active in the hierarchy is cached, so
 * SetActive() and setParent() both end by refreshing it down the subtree.
 */
#include "engine/objects/game_object.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace engine {

void GameObject::setName(std::string name) {
  // The host is called on both sides of the change: here the old name can still be read,
  // afterwards the new one.
  if (alive_) host_->nameChanging(*this);
  name_ = std::move(name);
  if (alive_) host_->nameChanged(*this);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  refreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::refreshActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_;
  bool changed = now != activeInHierarchy_;
  // Stored before the host is told, so a query made during that call sees the new state; parents
  // are reported before their children.
  activeInHierarchy_ = now;
  if (changed) transform_.noteWatchedChange();
  if (changed && alive_) host_->activeChanged(*this, now);
  for (GameObject* child : children_) child->refreshActiveInHierarchy(now);
}

void GameObject::setParent(GameObject* parent, bool keepWorld) {
  if (parent == parent_ || parent == this) return;
  // Under its own child the object would be its own ancestor: every walk up or down
  // the tree would never end.
  for (const GameObject* p = parent; p; p = p->parent_)
    if (p == this)
      throw std::invalid_argument(path() + " cannot go under " + parent->path() +
                                  ", which is inside it");
  // Read while the old parent is still in place, then written back under the new one when
  // keepWorld is set. Only position and rotation are restored, not scale.
  Vec3 worldPos = transform_.position();
  Vec3 worldEuler = transform_.eulerAngles();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  transform_.noteWatchedChange();
  if (parent_) parent_->children_.push_back(this);
  if (alive_) host_->parentChanged(*this);
  if (keepWorld) {
    transform_.setPosition(worldPos);
    transform_.setEulerAngles(worldEuler);
  }
  refreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

GameObject* GameObject::findChild(std::string_view name) const {
  // Searches level by level, so a direct child is found before a grandchild of the same name. An
  // object that is no longer alive cannot match, but its children are still searched.
  std::deque<const GameObject*> queue(children_.begin(), children_.end());
  while (!queue.empty()) {
    const GameObject* o = queue.front();
    queue.pop_front();
    if (o->alive_ && o->name_ == name) return const_cast<GameObject*>(o);
    queue.insert(queue.end(), o->children_.begin(), o->children_.end());
  }
  return nullptr;
}

std::string GameObject::path() const {
  return parent_ ? parent_->path() + "/" + name_ : name_;
}

Component& GameObject::addComponent(const TypeInfo& type) {
  return host_->addComponent(*this, type);
}

Component* GameObject::findComponent(std::string_view typeName) const {
  // The first match in the list wins when an object has several components of one type.
  for (const auto& c : components_)
    if (!c->isRemoved() && c->typeName() == typeName) return c.get();
  return nullptr;
}

}  // namespace engine
