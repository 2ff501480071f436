#include "game/autopilot/Autopilot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "engine/store/store.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/state/GameManager.h"
#include "game/state/keys.h"

namespace game::autopilot {
namespace {

using engine::Vec3;

// Tuned on the map's roads: the truck keeps its trailer in line through the
// curves and down the long grades; the car is nimble but the yards are tight.
constexpr float kRadToDeg = 57.2957795f;

float flatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

void Autopilot::release(engine::VehicleController&) {
  out_.throttle = 0;
  out_.steer = 0;
  out_.brake = 1;
}

void Autopilot::update(engine::Engine& engine) {
  // Held in the seam the scripted `drive` writes, one step above it; a player's hand
  // on the on-screen controls still wins.
  engine::DriveInput& seam = engine.drive();
  if (decide(engine))
    seam.hold(engine::DriveSource::Autopilot, out_.throttle, out_.steer, out_.brake);
  else
    seam.release(engine::DriveSource::Autopilot);
}

bool Autopilot::decide(engine::Engine& engine) {
  driving_ = false;
  dt_ = std::max(1e-3f, engine.time().deltaTime());
  if (!script_ || !camera_) {
    engine::GameObject* plate = engine.findActive("TimerBg");
    script_ = plate ? plate->tryGet<GamePlayScript>() : nullptr;
    camera_ = engine.findComponent<engine::VehicleCamera>();
  }
  GamePlayScript* script = script_.get();
  engine::VehicleCamera* cam = camera_.get();
  if (!script || !cam) return false;
  engine::GameObject* vehicle = cam->target.get();
  if (!vehicle) return false;
  auto* vc = vehicle->tryGet<engine::VehicleController>();
  if (!vc) return false;

  const GameManager& gm = GameManager::Instance();
  const int level = engine::PlayerPrefs::GetInt(keys::kLevelConditions);
  const int leg = gm.Counter;
  if (level != level_ || leg != leg_ || vehicle != vehicle_) {
    level_ = level;
    leg_ = leg;
    vehicle_ = vehicle;
    road_ = roads_.find(level, leg);
    arc_.clear();
    if (road_) {
      float s = 0;
      arc_.push_back(0);
      for (size_t i = 0; i + 1 < road_->points.size(); ++i)
        arc_.push_back(s += flatDistance(road_->points[i], road_->points[i + 1]));
    }
    index_ = 0;
    along_ = 0;
    stuck_ = reverse_ = 0;
  }
  auto* body = vehicle->tryGet<engine::RigidBody>();
  const bool held = body && body->isKinematic();
  if (!road_ || script->onetime || held || gm.gameover || gm.win || gm.timeover) {
    release(*vc);
    return true;
  }
  driving_ = true;
  const bool truck = vehicle->name() == "Player_Truck";
  static constexpr Limits kTruck{13.0f, 1.6f, 1.6f, 9.0f, 20.0f, 1.1f, 4.4f, 3.0f};
  static constexpr Limits kCar{15.0f, 3.0f, 2.5f, 4.0f, 14.0f, 0.9f, 2.65f, 3.0f};
  static constexpr Limits kYard{4.0f, 2.5f, 2.0f, 3.0f, 6.0f, 0.8f, 2.65f, 2.5f};
  const Limits& lim = truck ? kTruck : (road_->yard ? kYard : kCar);
  follow(*vehicle, *vc, lim, truck);
  return true;
}

void Autopilot::findProgress(Vec3 at) {
  const auto& pts = road_->points;
  // Search a window ahead of the last match: roads loop back near themselves.
  size_t best = index_;
  float bestD = 1e30f, bestT = 0;
  const size_t last = std::min(pts.size() - 1, index_ + 30);
  for (size_t i = index_ > 3 ? index_ - 3 : 0; i < last; ++i) {
    Vec3 a = pts[i], b = pts[i + 1];
    float dx = b.x - a.x, dz = b.z - a.z;
    float len2 = dx * dx + dz * dz;
    float t = len2 > 0 ? std::clamp(((at.x - a.x) * dx + (at.z - a.z) * dz) / len2, 0.0f, 1.0f) : 0;
    float d = std::hypot(at.x - (a.x + t * dx), at.z - (a.z + t * dz));
    if (d < bestD) bestD = d, best = i, bestT = t;
  }
  index_ = best;
  along_ = arc_[best] + bestT * (arc_[best + 1] - arc_[best]);
  remaining_ = std::max(0.0f, arc_.back() - along_);
}

Vec3 Autopilot::pointAhead(float metres) const {
  const auto& pts = road_->points;
  const float want = along_ + metres;
  for (size_t i = index_; i + 1 < pts.size(); ++i) {
    if (arc_[i + 1] >= want) {
      const float seg = arc_[i + 1] - arc_[i];
      const float t = seg > 0 ? (want - arc_[i]) / seg : 0;
      return pts[i] + (pts[i + 1] - pts[i]) * t;
    }
  }
  const float s = arc_.back();
  // Past the end: on along the last direction, through the delivery point.
  Vec3 a = pts[pts.size() - 2], b = pts.back();
  float seg = std::max(1e-3f, flatDistance(a, b));
  return b + (b - a) * ((want - s) / seg);
}

float Autopilot::targetSpeed(const Limits& lim, float speed) const {
  const auto& pts = road_->points;
  float v = lim.cruise;
  // Curves and slopes ahead, within the distance it takes to slow down from now.
  float reach = speed * speed / (2 * lim.decel) + 15;
  float s = 0;
  for (size_t i = std::max<size_t>(index_, 1); i + 1 < pts.size() && s < reach; ++i) {
    Vec3 a = pts[i - 1], b = pts[i], c = pts[i + 1];
    float h1 = std::atan2(b.x - a.x, b.z - a.z), h2 = std::atan2(c.x - b.x, c.z - b.z);
    float turn = std::remainder(h2 - h1, 6.2831853f);
    float seg = std::max(0.5f, flatDistance(b, c));
    float curvature = std::abs(turn) / seg;
    float vc = curvature > 1e-4f ? std::sqrt(lim.lateral / curvature) : lim.cruise;
    float grade = (c.y - b.y) / seg;
    if (grade < -0.04f) vc = std::min(vc, lim.cruise * 0.8f);  // downhill: keep it in hand
    vc = std::max(vc, 3.0f);
    v = std::min(v, std::sqrt(vc * vc + 2 * lim.decel * s));
    s += seg;
  }
  // Into the delivery point: slow enough to stop within it.
  v = std::min(v, std::sqrt(lim.arrive * lim.arrive + 2 * lim.decel * remaining_));
  return v;
}

void Autopilot::follow(engine::GameObject& vehicle, engine::VehicleController& vc, const Limits& lim, bool truck) {
  const Vec3 at = vehicle.transform().position();
  Vec3 fwd = vehicle.transform().forward();
  const float flat = std::hypot(fwd.x, fwd.z);
  if (flat < 1e-3f) return release(vc);
  fwd = {fwd.x / flat, 0, fwd.z / flat};
  findProgress(at);
  const float speed = vc.speed() / 3.6f;  // m/s forward

  const float look = std::clamp(lim.lookGain * std::abs(speed), lim.lookMin, lim.lookMax);
  const Vec3 goal = pointAhead(look);
  const float dx = goal.x - at.x, dz = goal.z - at.z;
  const float dist = std::max(0.5f, std::hypot(dx, dz));
  // Angle from the heading to the goal, positive towards the vehicle's right
  // (local +x), where a positive steer turns it.
  const Vec3 right = vehicle.transform().rotation().rotate({1, 0, 0});
  const float sideways = (dx * right.x + dz * right.z) / dist;
  const float ahead = (dx * fwd.x + dz * fwd.z) / dist;
  const float alpha = std::atan2(sideways, ahead);
  float wheel = std::atan(2 * lim.wheelbase * std::sin(alpha) / dist) * kRadToDeg;
  const float maxAngle = std::max(1.0f, vc.maxSteerAngle * (1 - 0.6f * std::clamp(std::abs(vc.speed()) / std::max(1.0f, vc.maxSpeed), 0.0f, 1.0f)));
  float steer = std::clamp(wheel / maxAngle, -1.0f, 1.0f);

  float want = targetSpeed(lim, std::abs(speed));
  // A sharp turn still to make: crawl through it.
  if (std::abs(alpha) > 0.6f) want = std::min(want, truck ? 4.0f : 3.0f);

  // Held against a slope or a kerb: back off a little and try again.
  if (reverse_ > 0) {
    reverse_ -= dt_;
    out_.throttle = -0.6f;
    out_.brake = 0;
    out_.steer = -steer;
    return;
  }
  if (std::abs(speed) < 0.3f && want > 1) {
    stuck_ += dt_;
    if (stuck_ > 4) {
      stuck_ = 0;
      reverse_ = 1.5f;
    }
  } else {
    stuck_ = 0;
  }

  const float err = want - speed;
  if (err >= -0.3f) {
    out_.brake = 0;
    out_.throttle = std::clamp(0.35f + 0.35f * err, 0.0f, 1.0f);
  } else {
    out_.throttle = 0;
    out_.brake = std::clamp(-0.25f * err, 0.05f, 1.0f);
  }
  out_.steer = steer;
}

}  // namespace game::autopilot
