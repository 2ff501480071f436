#pragma once

#include <cstddef>
#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/object_ref.h"
#include "engine/roads/road_network.h"

namespace engine {
class Engine;
class GameObject;
class VehicleCamera;
class VehicleController;
}  // namespace engine

class GamePlayScript;

namespace game::autopilot {

// Drives whichever vehicle the follow camera is on along the road of the leg being
// played: pure pursuit on the road's centre line, a speed held to its curves, its
// slopes and the trailer, braking into the delivery point; it holds the brake while
// the driving HUD is hidden (fades, hand-overs, the end of a run). It holds only
// the vehicle's inputs, in the engine's DriveInput that the scripted `drive` and the
// on-screen controls hold too, so the game plays exactly as it does for a player.
class Autopilot {
 public:
  explicit Autopilot(engine::RoadNetwork roads) : roads_(std::move(roads)) {}

  // Once per frame, before the frame runs.
  void update(engine::Engine& engine);

  // What the last update saw (for progress lines).
  int level() const { return level_; }
  int leg() const { return leg_; }
  bool driving() const { return driving_; }
  const engine::Road* road() const { return road_; }
  // Metres left along the road from the nearest point.
  float remaining() const { return remaining_; }
  const engine::RoadNetwork& roads() const { return roads_; }

 private:
  struct Limits {
    float cruise;      // m/s on the straight
    float lateral;     // m/s^2 in curves
    float decel;       // m/s^2 planned braking
    float lookMin, lookMax, lookGain;  // pursuit distance: clamp(gain * v, min, max)
    float wheelbase;   // m
    float arrive;      // m/s at the delivery point
  };
  // What to hold this frame; false when there is no vehicle to drive.
  bool decide(engine::Engine& engine);
  void release(engine::VehicleController& vc);
  void follow(engine::GameObject& vehicle, engine::VehicleController& vc, const Limits& lim, bool truck);
  void findProgress(engine::Vec3 at);
  float targetSpeed(const Limits& lim, float speed) const;
  engine::Vec3 pointAhead(float metres) const;

  engine::RoadNetwork roads_;
  // Found once per gameplay scene, not every frame.
  engine::ComponentRef<GamePlayScript> script_;
  engine::ComponentRef<engine::VehicleCamera> camera_;
  const engine::Road* road_ = nullptr;
  std::vector<float> arc_;  // metres along the road to each point (kept across legs)
  const engine::GameObject* vehicle_ = nullptr;
  int level_ = 0, leg_ = -1;
  bool driving_ = false;
  size_t index_ = 0;     // segment of the road the vehicle is beside
  float along_ = 0;      // metres from the road's start to the vehicle's nearest point
  float remaining_ = 0;
  float stuck_ = 0;      // s at a standstill while pulling
  float reverse_ = 0;    // s left of backing off
  float dt_ = 1.0f / 60;
  struct Held {
    float throttle = 0, steer = 0, brake = 0;
  } out_;  // decided this frame
};

}  // namespace game::autopilot
