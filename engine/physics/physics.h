#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/physics/bodies.h"

namespace engine {

class Log;
class Registry;
class VehicleController;

struct RayHit {
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  Collider* collider = nullptr;
};

// One part of a solid that never moves: a box (half extents) or an upright
// cylinder (radius in halfExtents.x, half its height in halfExtents.y), turned by
// `yaw` degrees about y. World metres.
struct StaticPart {
  enum class Shape : uint8_t { Box, Cylinder };
  Shape shape = Shape::Box;
  Vec3 center{};
  Vec3 halfExtents{0.5f, 0.5f, 0.5f};
  float yaw = 0;
};

// The physics world: steps at a fixed 60 Hz inside the frame (as many steps as the
// frame's game time covers, at most kMaxStepsPerFrame after a slow frame; none while
// the time scale is 0) and reports trigger and collision entries, after the steps,
// to the components on both sides. Runs repeat bit for bit: bodies join the world
// in the order they were created and nothing depends on addresses or wall time.
class Physics {
 public:
  static constexpr float kFixedStep = 1.0f / 60.0f;
  static constexpr int kMaxStepsPerFrame = 5;
  static constexpr float kGravity = 9.81f;  // m/s^2, down -y

  // Runs a component's hook with the owner's error guard (a throw becomes a log line).
  using Guard = std::function<void(std::string_view handler, const Component& component,
                                   const std::function<void()>& hook)>;

  Physics(Log& log, Guard guard);
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // Component hooks (Awake / OnDestroy and setters).
  void add(RigidBody& body);
  void remove(RigidBody& body);
  void add(Collider& collider);
  void remove(Collider& collider);
  void add(VehicleController& vehicle);
  void remove(VehicleController& vehicle);
  void add(Hitch& hitch);
  void remove(Hitch& hitch);
  void kinematicChanged(RigidBody& body);
  void velocityChanged(RigidBody& body);

  // Step 2 of the frame: runs the fixed steps that `gameDelta` covers, writes the
  // simulated poses back to the objects, then delivers the entry events.
  void step(float gameDelta);
  int stepsTaken() const { return steps_; }
  // How far game time has gone into the next fixed step (0..1): the renderer's
  // interpolation factor between the last two simulated poses.
  float stepFraction() const { return static_cast<float>(accumulator_ / kFixedStep); }

  // The first solid surface along a ray (triggers are not hit).
  [[nodiscard]] std::optional<RayHit> raycast(Vec3 origin, Vec3 direction, float maxDistance);

  // `entering` came into the trigger volume `trigger`: the trigger's object and the
  // entering collider's object (and its rigid body's object) are told, each of the
  // collider on the other side.
  void reportTriggerEnter(Collider& entering, Collider& trigger);
  // A new solid contact between `a` and `b`: both sides are told.
  void reportCollision(Collider& a, Collider& b);

  // Many parts that stand still for good (the scenery): one body of the world,
  // solid to every moving body but no collider, so no contact is reported and no
  // ray names it. Parts of the same shape and size share one shape, so sizes from
  // a short list cost little. Returns its handle (never 0; 0 when there are no
  // usable parts: not finite, not above 0, or over 1 km).
  int addStaticParts(std::span<const StaticPart> parts);
  void removeStaticParts(int handle);
  // A contact reported lately, for what shows it (a splash, sparks): kept for the
  // last kNotesKept reports.
  struct ContactNote {
    uint64_t serial = 0;  // 1 for the first report
    ObjectRef mover;      // the entering side (its body's object), or the faster side
    ObjectRef other;      // the trigger, or the side it met
    bool trigger = false;
    Vec3 at{};            // where the mover stood, world
    float speed = 0;      // m/s between the two sides' bodies when reported
  };
  static constexpr size_t kNotesKept = 16;
  uint64_t contactsReported() const { return reported_; }
  // The note of report `serial`; an empty one once it is no longer kept.
  const ContactNote& contactNote(uint64_t serial) const;

  struct World;  // the simulation behind it

 private:
  void note(Collider& mover, Collider& other, bool trigger);

  Guard guard_;
  std::unique_ptr<World> world_;
  double accumulator_ = 0;
  int steps_ = 0;
  uint64_t reported_ = 0;
  std::array<ContactNote, kNotesKept> notes_{};
};

// Registers RigidBody, Collider, Terrain and Hitch.
void registerPhysicsComponents(Registry& registry);

}  // namespace engine
