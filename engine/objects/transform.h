#pragma once

#include "engine/math/vec.h"

namespace engine {

class GameObject;

// What physics has to catch up with, counted: one per physics world, which hands it
// to the transforms it reads (Transform::watch). While it stands still, nothing the
// world reads from the scene has changed, and it may leave its resting bodies
// unvisited. (It only has to differ after a change, not count exactly.)
struct WatchedChanges {
  unsigned count = 0;
};

// Position, rotation and scale of a scene object relative to its parent. Rotations
// are kept as the Euler angles they were set with (degrees, any value: -281.3 stays
// -281.3), so tweens of angles beyond a full turn and dumps read as written; world
// values are composed through the parents on demand.
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}

  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p) {
    localPosition_ = p;
    changed();
  }
  Vec3 localEulerAngles() const { return localEuler_; }
  void setLocalEulerAngles(Vec3 degrees);
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s);

  Vec3 position() const;
  void setPosition(Vec3 world);
  // World Euler angles. Under parents without rotation these are the local angles
  // exactly as set.
  Vec3 eulerAngles() const;
  void setEulerAngles(Vec3 worldDegrees);
  Quat rotation() const;
  Quat localRotation() const { return Quat::fromEuler(localEuler_); }

  // Turns by `degrees` about the object's own axes.
  void rotateSelf(Vec3 degrees);

  Vec3 forward() const { return rotation().rotate({0, 0, 1}); }
  Vec3 up() const { return rotation().rotate({0, 1, 0}); }

  GameObject& gameObject() const { return *owner_; }

  // Bumped on every change of this transform; physics uses it to tell a teleport
  // from its own writes.
  unsigned version() const { return version_; }

  // Physics reads this transform (its object, or one below it, has a body or a
  // collider): from now on its changes, its object's reparenting and activation
  // changes count in the world's `changes`.
  void watch(WatchedChanges& changes) { watcher_ = &changes; }
  WatchedChanges* watcher() const { return watcher_; }
  // Its object moved in the scene's tree or was (de)activated.
  void noteWatchedChange() {
    if (watcher_) ++watcher_->count;
  }

 private:
  void changed() {
    ++version_;
    noteWatchedChange();
  }
  const Transform* parentTransform() const;

  GameObject* owner_;
  Vec3 localPosition_{};
  Vec3 localEuler_{};
  Vec3 localScale_{1, 1, 1};
  unsigned version_ = 0;
  WatchedChanges* watcher_ = nullptr;  // the physics world's, while it reads this transform
};

}  // namespace engine
