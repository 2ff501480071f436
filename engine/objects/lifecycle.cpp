/*
 * Moves components through their hooks and keeps the lists a frame walks. A component enters by
 * adopt, gets Awake once, waits in starters_ for runStarts, and from then on runUpdates calls it
 * while runs_ holds. Taking one out nulls its slots in updaters_ and starters_; compact closes the
 * gaps, so it must not be called from inside either walk. The tracked_ lists stay sorted, because
 * placeIn finds entries by binary search.
 */
#include "engine/objects/lifecycle.h"

#include <algorithm>
#include <exception>

#include "engine/objects/component.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_world.h"
#include "engine/routines/scheduler.h"

namespace engine {

namespace {

// typeid of the reference gives the dynamic type, so a class derived from a listed type does not
// match.
bool tracks(const std::vector<std::type_index>& types, const Component& c) {
  return std::find(types.begin(), types.end(), std::type_index(typeid(c))) != types.end();
}

// Walk order: the object's creation, then the component's place on it (serials grow
// as components are added, and a component keeps its place among the others).
bool walksBefore(const Component* a, const Component* b, uint64_t aOrder, uint64_t bOrder) {
  // Serials decide only within one object: serial 9 on object 3 comes before serial 2 on object 5.
  return aOrder != bOrder ? aOrder < bOrder : a->serial() < b->serial();
}

}  // namespace

// A throwing hook ends here and the caller carries on with its next step, so teardown still
// finishes after a failed OnDestroy. Only exceptions derived from std::exception are caught.
template <class F>
void Lifecycle::guarded(std::string_view hook, const Component* c, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    report_(hook, c, e.what());
  }
}

Component& Lifecycle::adopt(GameObject& object, std::unique_ptr<Component> c, bool updates,
                            bool follows) {
  c->object_ = &object;
  // Serials start at 1 and are not reused, so a ComponentRef can tell a new component from an old
  // one at the same address.
  c->serial_ = nextSerial_++;
  c->updates_ = updates;
  c->follows_ = follows;
  Component& ref = *c;
  object.components_.push_back(std::move(c));
  if (updates) updaters_.push_back(&ref);
  if (follows) followers_.push_back(&ref);
  ++structure_;
  if (object.alive_ && object.activeInHierarchy_) track(ref);
  return ref;
}

void Lifecycle::awake(Component& c) {
  if (c.awoken_) return;
  // Set before the hook, so neither a throw nor a nested call gets Awake run twice.
  c.awoken_ = true;
  guarded("Awake", &c, [&] { c.Awake(); });
}

void Lifecycle::queueStart(Component& c) {
  if (!c.started_) starters_.push_back(&c);
}

void Lifecycle::activeChanged(GameObject& o, bool nowActive) {
  for (auto& c : o.components_) {
    if (c->removed_) continue;
    c->runs_ = nowActive && c->started_;
    if (nowActive)
      track(*c);
    else
      untrack(*c);
    if (nowActive) {
      queueStart(*c);
    } else if (c->awoken_) {
      guarded("OnDisable", c.get(), [&] { c->OnDisable(); });
      routines_.stopOwnedBy(c->routines_, false);
    }
  }
}

void Lifecycle::teardown(GameObject& o) {
  if (!o.alive_) return;
  for (GameObject* child : std::vector<GameObject*>(o.children_)) teardown(*child);
  for (auto& c : o.components_) {
    if (c->removed_) continue;
    if (c->awoken_) {
      if (o.activeInHierarchy_) guarded("OnDisable", c.get(), [&] { c->OnDisable(); });
      guarded("OnDestroy", c.get(), [&] { c->OnDestroy(); });
    }
    routines_.stopOwnedBy(c->routines_, true);
    detachFromLists(*c);
    // Must happen while creationOrder_ still holds this object's value: placeIn searches by it,
    // and a reused shell gets a new one.
    untrack(*c);
    c->removed_ = true;
    c->runs_ = false;
  }
  ++structure_;
  world_.unindex(o);
  o.alive_ = false;
  // Keeps older ObjectRefs empty even after the shell is alive again as another object.
  ++o.generation_;
  o.activeInHierarchy_ = false;
  world_.bury(o);
}

void Lifecycle::remove(Component& c) {
  if (c.removed_) return;
  routines_.stopOwnedBy(c.routines_, true);
  guarded("OnDestroy", &c, [&] { c.OnDestroy(); });
  detachFromLists(c);
  untrack(c);
  ++structure_;
  c.removed_ = true;
  c.runs_ = false;
  GameObject& o = *c.object_;
  auto it = std::find_if(o.components_.begin(), o.components_.end(),
                         [&](const auto& p) { return p.get() == &c; });
  if (it != o.components_.end()) {
    // The component stays in memory until the frame end, so one that removes itself can return
    // from its own code.
    world_.keepUntilFrameEnd(std::move(*it));
    o.components_.erase(it);
  }
}

void Lifecycle::detachFromLists(Component& c) {
  // Nulls, not erasures: the lists may be being walked right now.
  auto clear = [&](std::vector<Component*>& list) {
    for (auto& p : list)
      if (p == &c) {
        p = nullptr;
        dirty_ = true;
      }
  };
  if (c.updates_) clear(updaters_);
  clear(starters_);
  if (c.follows_) std::erase(followers_, &c);
}

void Lifecycle::runStarts() {
  // Starts can add components: those start in this same pass.
  for (size_t i = 0; i < starters_.size(); ++i) {
    Component* c = starters_[i];
    // One skipped for inactivity is dropped by the clear below; activeChanged queues it again on
    // activation.
    if (!c || c->started_ || c->removed_ || !c->object_->activeInHierarchy_) continue;
    c->started_ = true;
    c->runs_ = true;  // before Start, which may deactivate its object
    guarded("Start", c, [&] { c->Start(); });
  }
  starters_.clear();
}

void Lifecycle::runUpdates() {
  // Components added during the pass update from the next frame.
  const size_t count = updaters_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = updaters_[i];
    // Null means taken out earlier; runs_ is off before Start and while the object is inactive.
    if (!c || !c->runs_) continue;
    try {
      c->Update();
    } catch (const std::exception& e) {
      report_("Update", c, e.what());
    }
  }
}

void Lifecycle::compact() {
  if (!dirty_) return;
  std::erase(updaters_, nullptr);
  std::erase(starters_, nullptr);
  dirty_ = false;
}

std::vector<Component*>::iterator Lifecycle::placeIn(std::vector<Component*>& active, Component& c) {
  const uint64_t order = c.object_->creationOrder_;
  return std::lower_bound(active.begin(), active.end(), &c, [&](Component* x, Component* y) {
    return walksBefore(x, y, x->object_->creationOrder_, order);
  });
}

void Lifecycle::track(Component& c) {
  for (auto& t : tracked_) {
    if (!tracks(t->types, c)) continue;
    auto at = placeIn(t->active, c);
    // If c is already in place it is not inserted again, so repeated calls leave one entry.
    if (at == t->active.end() || *at != &c) t->active.insert(at, &c);
  }
}

void Lifecycle::untrack(Component& c) {
  for (auto& t : tracked_) {
    if (!tracks(t->types, c)) continue;
    auto at = placeIn(t->active, c);
    if (at != t->active.end() && *at == &c) t->active.erase(at);
  }
}

const std::vector<Component*>& Lifecycle::activeOfTypes(std::initializer_list<std::type_index> types) {
  // Types are compared in the order given: {A, B} and {B, A} get separate lists.
  for (auto& t : tracked_)
    if (std::equal(t->types.begin(), t->types.end(), types.begin(), types.end())) return t->active;
  auto t = std::make_unique<Tracked>();
  t->types.assign(types.begin(), types.end());
  // all() runs in creation order and components_ in serial order, so plain appending yields the
  // sorting placeIn relies on.
  for (GameObject* o : world_.all()) {
    if (!o->alive_ || !o->activeInHierarchy_) continue;
    for (auto& c : o->components_)
      if (!c->removed_ && tracks(t->types, *c)) t->active.push_back(c.get());
  }
  tracked_.push_back(std::move(t));
  return tracked_.back()->active;
}

}  // namespace engine
