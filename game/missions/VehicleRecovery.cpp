/*
 * Each frame Update first advances a running fade, then times how long the driven vehicle has lain
 * over or been held at the map's edge, and calls resetVehicle once either time reaches its limit.
 * resetVehicle picks the road by the stored level and the arrival counter, projects the vehicle
 * onto it and starts the fade that later frames clear. Start has to copy the scene's roads before
 * that; without a road the vehicle is righted where it lies.
 */
#include "game/missions/VehicleRecovery.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/bodies.h"
#include "engine/physics/vehicle_controller.h"
#include "engine/store/store.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/gameplay/GroundPlacement.h"
#include "game/state/GameManager.h"
#include "game/state/keys.h"

namespace {

using engine::Vec3;

constexpr float kRadToDeg = 57.2957795f;
// The up vector's height is the cosine of the tilt, so 0.35 is crossed about 69.5 degrees from
// upright.
constexpr float kUprightY = 0.35f;    // up vector's height below which it lies on its side
constexpr float kStuckKmh = 3;        // slower than this while pushing: held
constexpr float kPushing = 0.1f;      // throttle held, either way
constexpr float kDropHeight = 1;      // m above the road before it is set down

struct RoadPoint {
  Vec3 at;
  float heading = 0;  // degrees about y, along the road's direction of travel
};

// Projects `from` onto each segment in the ground plane, clamped to its ends, and keeps the
// closest. From (3, 4) in x/z, the segment (0, 0)-(0, 10) gives t = 0.4, the point (0, 4),
// distance 3 and heading 0. The road must have at least one point, since front() is read first.
RoadPoint nearestOn(const engine::Road& road, Vec3 from) {
  RoadPoint best{road.points.front(), 0};
  float bestD = INFINITY;
  for (size_t i = 0; i + 1 < road.points.size(); ++i) {
    const Vec3 a = road.points[i], b = road.points[i + 1];
    const float dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
    // A repeated point has no direction and would divide by zero.
    if (len2 <= 0) continue;
    const float t = std::clamp(((from.x - a.x) * dx + (from.z - a.z) * dz) / len2, 0.0f, 1.0f);
    const Vec3 p = a + (b - a) * t;
    const float d = std::hypot(from.x - p.x, from.z - p.z);
    if (d < bestD) bestD = d, best = {p, std::atan2(dx, dz) * kRadToDeg};
  }
  return best;
}

}  // namespace

void VehicleRecovery::Start() {
  // The scene's own roads, loaded with it.
  if (const engine::RoadNetwork* roads = engine().roads())
    roads_ = *roads;
  else
    engine().log().error("VehicleRecovery: the scene has no roads; a vehicle is put upright where it lies");
}

engine::GameObject* VehicleRecovery::drivenVehicle() const {
  GamePlayScript* play = gamePlayScript.get();
  if (!play) return nullptr;
  const size_t i = GameManager::Instance().carController ? 1 : 0;
  return i < play->Player.size() ? play->Player[i].get() : nullptr;
}

void VehicleRecovery::Update() {
  const float dt = engine().time().deltaTime();
  // Done before the early return below, so a fade still clears if the run ends meanwhile.
  if (fadeLeft_ > 0) {
    fadeLeft_ = std::max(0.0f, fadeLeft_ - dt);
    if (engine::UIImage* image = fadeImage.get()) {
      image->color.a = fadeLeft_ / fadeSeconds;
      if (fadeLeft_ == 0) image->gameObject().SetActive(false);
    }
  }

  const GameManager& gm = GameManager::Instance();
  GamePlayScript* play = gamePlayScript.get();
  engine::GameObject* vehicle = drivenVehicle();
  auto* body = vehicle ? vehicle->tryGet<engine::RigidBody>() : nullptr;
  // Both times restart from zero here, so seconds gathered before a pause in control never add to
  // later ones.
  if (!play || !body || body->isKinematic() || play->onetime || gm.gameover || gm.win || gm.timeover) {
    tipped = stuck = 0;
    return;
  }

  const Vec3 up = vehicle->transform().rotation().rotate({0, 1, 0});
  tipped = up.y < kUprightY ? tipped + dt : 0;

  bool held = false;
  if (engine::Terrain* ground = terrain.get()) {
    const Vec3 p = vehicle->transform().position();
    const Vec3 corner = ground->transform().position();
    // Distance to the nearest of the four edges, negative once outside, which also counts as
    // within the margin.
    const float toEdge = std::min({p.x - corner.x, corner.x + ground->sizeX() - p.x, p.z - corner.z,
                                   corner.z + ground->sizeZ() - p.z});
    const auto* controls = vehicle->tryGet<engine::VehicleController>();
    held = toEdge < edgeMargin && controls && std::abs(controls->throttle) > kPushing &&
           std::abs(controls->speed()) < kStuckKmh;
  }
  stuck = held ? stuck + dt : 0;

  if (tipped >= tippedSeconds || stuck >= stuckSeconds) resetVehicle();
}

void VehicleRecovery::resetVehicle() {
  engine::GameObject* vehicle = drivenVehicle();
  if (!vehicle) {
    engine().log().error("VehicleRecovery: no driven vehicle to reset");
    return;
  }
  // Cleared first, or the next Update would find the limit still reached and reset again.
  tipped = stuck = 0;
  ++resets;
  engine::Transform& t = vehicle->transform();
  // The fallback pose: same place and heading, used when the leg has no road of two points or
  // more.
  RoadPoint to{t.position(), t.eulerAngles().y};
  const int level = engine::PlayerPrefs::GetInt(keys::kLevelConditions);
  if (const engine::Road* road = roads_.find(level, GameManager::Instance().Counter);
      road && road->points.size() >= 2)
    to = nearestOn(*road, t.position());
  // Upright along the road, then down onto its wheels; the teleport stops it dead.
  t.setEulerAngles({0, to.heading, 0});
  t.setPosition(to.at + Vec3{0, kDropHeight, 0});
  game::gameplay::placeOnGround(engine(), *vehicle);

  if (engine::UIImage* image = fadeImage.get()) {
    image->gameObject().SetActive(true);
    image->color.a = 1;
    fadeLeft_ = fadeSeconds;
  }
}
