#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

class Component;
class GameObject;
class ObjectWorld;
class Scheduler;

// The lives of components around the object world: Awake once, Start before the
// first Update (an object activated mid-frame too), OnDisable when an object stops
// being active, OnDestroy when it goes, and the routines a component owns ending
// with it. A hook that throws becomes one error line through the reporter; the
// frame loop only asks for the Starts, the Updates and who follows at step 7.
class Lifecycle {
 public:
  using Reporter = std::function<void(std::string_view hook, const Component* c, const char* what)>;

  Lifecycle(ObjectWorld& world, Scheduler& routines, Reporter report)
      : world_(world), routines_(routines), report_(std::move(report)) {}
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  // A new component joins its object, not yet awoken. `updates`: its type has an
  // Update; `follows`: a step-7 operation.
  Component& adopt(GameObject& object, std::unique_ptr<Component> c, bool updates, bool follows);
  void awake(Component& c);
  void queueStart(Component& c);
  void activeChanged(GameObject& o, bool nowActive);
  // Hooks, routines and index, children first; the memory goes at the frame end.
  void teardown(GameObject& o);
  void remove(Component& c);

  void runStarts();
  void runUpdates();
  const std::vector<Component*>& followers() const { return followers_; }
  // The end of the frame: lists lose the components taken out during it.
  void compact();

  // The components of these exact types on objects active in the hierarchy, in the
  // order a walk of the objects meets them (objects as created, each one's
  // components as added), kept so as components come and go and objects are
  // activated, deactivated or destroyed: a frame reads what it needs without
  // asking every component what it is. The same list for the same types; the first
  // call walks the objects once.
  const std::vector<Component*>& activeOfTypes(std::initializer_list<std::type_index> types);
  // Counts every change to which components an object has or to whose child it is:
  // what was looked up on an object and its parents stays so while this holds.
  uint64_t structureVersion() const { return structure_; }
  void parentChanged() { ++structure_; }
  // A dying engine: its objects go without hooks, the lists with them.
  void forgetTracked() { tracked_.clear(); }

 private:
  template <class F>
  void guarded(std::string_view hook, const Component* c, F&& f);
  void detachFromLists(Component& c);
  struct Tracked {
    std::vector<std::type_index> types;
    std::vector<Component*> active;  // in walk order
  };
  void track(Component& c);
  void untrack(Component& c);
  // Where C stands, or would stand, in a list kept in walk order.
  static std::vector<Component*>::iterator placeIn(std::vector<Component*>& active, Component& c);

  ObjectWorld& world_;
  Scheduler& routines_;
  Reporter report_;
  std::vector<Component*> updaters_;
  std::vector<Component*> starters_;
  std::vector<Component*> followers_;
  bool dirty_ = false;  // updaters_ or starters_ hold nulls
  uint64_t nextSerial_ = 1;
  uint64_t structure_ = 0;
  std::vector<std::unique_ptr<Tracked>> tracked_;  // boxed: the lists handed out stay put
};

}  // namespace engine
