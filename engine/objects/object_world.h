#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class Component;
class Engine;
class GameObject;
class ObjectHost;

// The scene objects that exist: their pooled shells (so an ObjectRef can tell a
// dead object from a live one), creation order, the index by name, and what waits
// for the end of the frame to be freed. Bookkeeping only: the hooks of a lifecycle
// (Awake, OnDisable, OnDestroy) are run by Lifecycle around it.
class ObjectWorld {
 public:
  ObjectWorld(Engine& engine, ObjectHost& host) : engine_(engine), host_(host) {}
  ~ObjectWorld();
  ObjectWorld(const ObjectWorld&) = delete;
  ObjectWorld& operator=(const ObjectWorld&) = delete;

  // A live object from a clean shell, named, indexed and last in creation order.
  GameObject& create(std::string name, int sceneHandle);

  void index(GameObject& o);
  void unindex(GameObject& o);
  // The first active object with exactly that name, or null.
  GameObject* findActive(std::string_view name) const;
  // Live objects in creation order (a copy: callers may create and destroy).
  std::vector<GameObject*> objects() const;
  // Every object created and not yet recycled, in creation order; dead ones too.
  const std::vector<GameObject*>& all() const { return live_; }

  // destroy(): queued for the end of the frame, once.
  void doom(GameObject& o) { doomed_.push_back(&o); }
  // Takes the queue (destroying one object may doom more).
  bool takeDoomed(std::vector<GameObject*>& out);
  // A torn-down object, and a removed component: their memory goes at the frame end.
  void bury(GameObject& o) { zombies_.push_back(&o); }
  void keepUntilFrameEnd(std::unique_ptr<Component> c);
  // The end of the frame: frees removed components and recycles buried objects.
  void recycleBuried();
  // A dying engine: every object dies without hooks.
  void dropAllQuietly();

 private:
  void recycle(GameObject& o);

  Engine& engine_;
  ObjectHost& host_;
  std::vector<std::unique_ptr<GameObject>> shells_;
  std::vector<GameObject*> freeShells_;
  std::vector<GameObject*> live_;     // creation order
  std::vector<GameObject*> doomed_;   // destroy() at end of frame
  std::vector<GameObject*> zombies_;  // torn down, memory at end of frame
  std::vector<std::unique_ptr<Component>> removedComponents_;
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<GameObject*>, NameHash, std::equal_to<>> byName_;
  uint64_t nextCreation_ = 0;
};

}  // namespace engine
