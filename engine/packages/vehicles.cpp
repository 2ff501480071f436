/*
 * Places a camera behind a moving target and projects icons onto a minimap. The camera side turns
 * the target's heading into a wanted position and glides or jumps there. On the map side, icons
 * and the system can wake in either order: whichever comes second makes the link, and a back
 * reference on the icon prevents duplicates. Each refresh then rebuilds the marker values from the
 * current transforms. The last function exposes the tunable fields to the registry.
 */
#include "engine/packages/vehicles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/engine.h"
#include "engine/registry/checked_fields.h"
#include "engine/registry/registry.h"

namespace engine {
namespace {

constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

// A target that lands farther than this from where the camera wants to be was
// placed, not driven: the camera jumps along instead of gliding across the map.
constexpr float kCameraJump = 60;  // m

}  // namespace

// ---- VehicleCamera ----

void VehicleCamera::follow(float dt) {
  // Without a target the camera stays put; forgetting the old one makes the next target count as
  // changed, so the camera jumps to it.
  GameObject* t = target.get();
  if (!t) {
    followed_ = nullptr;
    return;
  }
  const Transform& tt = t->transform();
  Vec3 f = tt.forward();
  Vec3 flat{f.x, 0, f.z};
  float len = flat.length();
  // Looking straight up or down the heading is undefined: keep the last one.
  if (len > 1e-3f) heading_ = flat * (1 / len);
  Vec3 focus = tt.position();
  Vec3 wanted = focus - heading_ * distance + Vec3{0, height, 0};
  Transform& me = transform();
  // The pointer is only compared, never dereferenced; the same pointer with another generation
  // also counts as a new target.
  bool changed = t != followed_ || t->generation() != followedGeneration_;
  Vec3 now = me.position();
  Vec3 pos;
  if (changed || (wanted - now).length() > kCameraJump + distance + height) {
    pos = wanted;
  } else {
    // Exponential easing makes the glide independent of frame rate: with smoothing 5 and dt 1/60
    // it covers about 8% of the gap, and two half steps cover as much as one whole step.
    float k = dt > 0 ? 1 - std::exp(-std::max(0.0f, smoothing) * dt) : 0.0f;
    pos = now + (wanted - now) * k;
  }
  followed_ = t;
  followedGeneration_ = t->generation();
  if (!(pos == now)) me.setPosition(pos);
  Vec3 d = focus - pos;
  float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
  if (horizontal < 1e-4f && std::abs(d.y) < 1e-4f) return;
  // Positive pitch looks down: 10 m behind and 5 m above gives atan2(5, 10), about 26.6 degrees.
  Vec3 angles{std::atan2(-d.y, horizontal) * kRadToDeg, std::atan2(d.x, d.z) * kRadToDeg, 0};
  if (!(angles == me.eulerAngles())) me.setEulerAngles(angles);
}

// ---- minimap ----

void MinimapIcon::Awake() {
  if (auto* system = engine().findComponent<MinimapSystem>()) system->add(*this);
}

void MinimapIcon::OnDestroy() {
  if (MinimapSystem* s = system_.get()) s->remove(*this);
}

void MinimapSystem::Awake() {
  // Icons that woke before the system (or sit under inactive parents) join now.
  for (GameObject* o : engine().objects())
    for (const auto& c : o->components())
      if (auto* icon = dynamic_cast<MinimapIcon*>(c.get()); icon && !c->isRemoved()) add(*icon);
  refresh();
}

void MinimapSystem::Update() { refresh(); }

void MinimapSystem::add(MinimapIcon& icon) {
  if (icon.system_.get()) return;
  icon.system_ = ComponentRef<MinimapSystem>(this);
  Marker m;
  m.icon = ComponentRef<MinimapIcon>(&icon);
  markers_.push_back(m);
}

void MinimapSystem::remove(MinimapIcon& icon) {
  // Also sweeps out markers whose icon reference has gone empty.
  std::erase_if(markers_, [&](const Marker& m) { return m.icon.get() == &icon || !m.icon.get(); });
}

void MinimapSystem::refresh() {
  // If the target is gone, the last centre and heading stay in use.
  if (GameObject* t = target.get()) {
    center_ = t->transform().position();
    Vec3 f = t->transform().forward();
    if (std::abs(f.x) + std::abs(f.z) > 1e-4f) heading_ = std::atan2(f.x, f.z) * kRadToDeg;
  }
  float turn = rotateWithTarget ? -heading_ / kRadToDeg : 0;
  float c = std::cos(turn), s = std::sin(turn);
  float scale = range > 0 ? 1 / range : 0;
  for (Marker& m : markers_) {
    MinimapIcon* icon = m.icon.get();
    if (!icon) {
      m.visible = false;
      continue;
    }
    const Transform& it = icon->transform();
    m.position = it.position();
    // Map x to the right, y up (world +z when not turned); turned so the heading is up.
    float dx = m.position.x - center_.x, dz = m.position.z - center_.z;
    // With the target heading 90 degrees (+x), c is 0 and s is -1, so an icon 75 m along +x at
    // range 150 lands at (0, 0.5), straight up.
    m.mapPosition = {(c * dx + s * dz) * scale, (-s * dx + c * dz) * scale};
    Vec3 f = it.forward();
    float h = std::abs(f.x) + std::abs(f.z) > 1e-4f ? std::atan2(f.x, f.z) * kRadToDeg : 0;
    // The difference is not wrapped: 170 minus -170 gives 340.
    m.heading = rotateWithTarget ? h - heading_ : h;
    m.visible = icon->visible && icon->gameObject().activeInHierarchy() &&
                std::abs(m.mapPosition.x) <= 1 && std::abs(m.mapPosition.y) <= 1;
  }
}

// ---- registration ----

void registerVehicleComponents(Registry& r) {
  auto cam = r.add<VehicleCamera>();
  cam.follows(&VehicleCamera::follow);
  cam.field("target", &VehicleCamera::target);
  floatField(cam, "distance", &VehicleCamera::distance);
  floatField(cam, "height", &VehicleCamera::height);
  floatField(cam, "smoothing", &VehicleCamera::smoothing, Bound::NonNegative);
  auto map = r.add<MinimapSystem>();
  map.field("target", &MinimapSystem::target);
  // refresh still checks for a zero range, since code can write the public field directly.
  floatField(map, "range", &MinimapSystem::range, Bound::Positive);
  map.field("rotateWithTarget", &MinimapSystem::rotateWithTarget);
  r.add<MinimapIcon>()
      .field("visible", &MinimapIcon::visible)
      .field("picture", &MinimapIcon::picture)
      .field("pointer", &MinimapIcon::pointer)
      .field("pointerPicture", &MinimapIcon::pointerPicture);
}

}  // namespace engine
