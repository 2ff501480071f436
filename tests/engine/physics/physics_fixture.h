/*
 * Shared building blocks for the physics tests: engines that run without the game, session options
 * for tests that do run it, and functions that put ground, boxes and vehicles into a world. A test
 * makes an engine first, adds objects to it and then advances it with run(). The returned
 * references point to objects the engine owns, so they must not be used after the engine or the
 * object is gone.
 */
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <memory>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/physics.h"

// Small worlds built in code: flat ground, boxes, vehicles.
namespace physics_fixture {

// Notes every entry its object is told of: "trigger:Other", "collision:Other".
class ContactLog : public engine::Component {
 public:
  static constexpr const char* kTypeName = "ContactLog";
  // In the order the entries happened, repeats included, so a test can count them. It grows until
  // a test clears it.
  std::vector<std::string> seen;
  void OnTriggerEnter(engine::Collider& other) override {
    seen.push_back("trigger:" + other.gameObject().name());
  }
  void OnCollisionEnter(const engine::Collision& c) override {
    seen.push_back("collision:" + c.gameObject().name());
  }
};

// Goes up from this header's own path to the tests folder and down into data/physics. Moving the
// header to another depth breaks it.
inline std::filesystem::path dataDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" /
         "physics";
}

// An engine without the game, reading scenes from the test data.
inline std::unique_ptr<engine::Engine> makeEngine(std::filesystem::path sceneDir = dataDir()) {
  engine::EngineConfig config;
  config.sceneDir = std::move(sceneDir);
  // Makes the log known to the engine as a component type before any test adds one.
  config.registerComponents = [](engine::Registry& r) { r.add<ContactLog>(); };
  return std::make_unique<engine::Engine>(std::move(config));
}

// By default each frame lasts one fixed step, so the frame count is also the number of physics
// steps while the time scale is 1.
inline void run(engine::Engine& e, int frames, float dt = engine::Physics::kFixedStep) {
  for (int i = 0; i < frames; ++i) e.frame(dt);
}

// Options for a whole session on a test scene, with the network reported as unreachable so that
// results do not depend on the machine's connection.
inline app::SessionOptions options(std::string scene = "physics_empty") {
  app::SessionOptions o;
  o.sceneDir = dataDir();
  o.startScene = std::move(scene);
  o.network = engine::Reachability::NotReachable;
  o.keepLines = SIZE_MAX;  // tests read lines()
  return o;
}

// A flat terrain `size` metres square centred on the origin, at height `y`.
inline engine::GameObject& flatGround(engine::Engine& e, float size = 400, float y = 0) {
  engine::GameObject& g = e.createObject("Ground");
  // A terrain spreads from its corner towards +x and +z, so the corner goes half a size back to
  // centre it.
  g.transform().setPosition({-size / 2, y, -size / 2});
  auto& t = g.addComponent<engine::Terrain>();
  const int n = 9;
  // Nine samples a side leave eight gaps: 400 m gives a spacing of 50 m.
  t.setHeights(n, n, size / (n - 1), std::vector<float>(n * n, 0.0f));
  auto& c = g.addComponent<engine::Collider>();
  c.shape = engine::ColliderShape::Terrain;
  return g;
}

// With a mass of zero or less the box gets no body and is a fixed collider; the kinematic flag
// then has no effect.
inline engine::GameObject& box(engine::Engine& e, const std::string& name, engine::Vec3 at,
                               engine::Vec3 size, float mass, bool kinematic = false) {
  engine::GameObject& o = e.createObject(name);
  o.transform().setPosition(at);
  auto& c = o.addComponent<engine::Collider>();
  c.size = size;
  if (mass > 0) {
    auto& b = o.addComponent<engine::RigidBody>();
    b.mass = mass;
    b.setKinematic(kinematic);
  }
  return o;
}

// A body with its collider on a child named "Colliders", tagged "Player", as the
// game's vehicles are built.
inline engine::GameObject& vehicleShell(engine::Engine& e, const std::string& name, engine::Vec3 at,
                                        engine::Vec3 size, float mass) {
  engine::GameObject& o = e.createObject(name);
  o.transform().setPosition(at);
  auto& b = o.addComponent<engine::RigidBody>();
  b.mass = mass;
  // Contacts with a vehicle are reported under this child's name, not the vehicle's, which is why
  // tests look for "trigger:Colliders".
  engine::GameObject& cols = e.createObject("Colliders", &o);
  cols.setTag("Player");
  cols.addComponent<engine::Collider>().size = size;
  return o;
}

// Keeps the controller's default tuning, so changing those defaults changes what the tests with a
// car measure.
inline engine::GameObject& car(engine::Engine& e, engine::Vec3 at, float yaw = 0) {
  engine::GameObject& o = vehicleShell(e, "Player_Car", at, {1.8f, 1.4f, 4.2f}, 1200);
  o.transform().setEulerAngles({0, yaw, 0});
  o.addComponent<engine::VehicleController>();
  return o;
}

// The truck's tuning as the gameplay scene sets it.
inline void truckTuning(engine::VehicleController& v) {
  v.maxSpeed = 90;
  v.motorForce = 26000;
  v.brakeForce = 70000;
  v.maxSteerAngle = 32;
  v.steerSpeed = 2;
  v.frontWheelDrive = false;
  v.wheelRadius = 0.55f;
  v.wheelHeight = -1.2f;
  v.track = 2.1f;
  v.frontAxle = 2.3f;
  v.rearAxle = -2.1f;
  v.suspensionRestLength = 0.45f;
  v.suspensionStiffness = 25;
  v.suspensionDamping = 0.4f;
  v.grip = 1.0f;
  v.rollInfluence = 0.05f;
  v.airDrag = 3;
}

inline engine::GameObject& truck(engine::Engine& e, engine::Vec3 at, float yaw = 0) {
  engine::GameObject& o = vehicleShell(e, "Player_Truck", at, {2.5f, 3, 7}, 8000);
  o.transform().setEulerAngles({0, yaw, 0});
  truckTuning(o.addComponent<engine::VehicleController>());
  return o;
}

inline void hitchTuning(engine::Hitch& h) {
  // The two points are the same spot seen from each body and meet when the joint is closed. The
  // trailer's centre then lies 2.0 + 3.5 = 5.5 m behind the truck's, a distance the hitch tests
  // rely on.
  h.anchor = {0, -1.2f, 3.5f};
  h.towAnchor = {0, -1.2f, -2.0f};
  h.wheelRadius = 0.55f;
  h.wheelHeight = -1.2f;
  h.track = 2.1f;
  h.axleZ = -3.2f;
  h.axles = 2;
  h.axleSpacing = 1.3f;
  h.suspensionRestLength = 0.45f;
}

// Created at the origin without a position of its own; the hitch lines it up behind the towing
// object once frames run. Its collider sits on the object itself, so its contacts carry the name
// "Model_Trailer".
inline engine::GameObject& trailer(engine::Engine& e, engine::GameObject& tow) {
  engine::GameObject& o = e.createObject("Model_Trailer");
  auto& b = o.addComponent<engine::RigidBody>();
  b.mass = 2000;
  o.addComponent<engine::Collider>().size = {2.5f, 3, 9};
  auto& h = o.addComponent<engine::Hitch>();
  h.towing = &tow;
  hitchTuning(h);
  return o;
}

}  // namespace physics_fixture
