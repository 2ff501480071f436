#include "engine/ui/pointer_input.h"

#include <algorithm>
#include <cmath>

#include "engine/input/drive_input.h"
#include "engine/objects/game_object.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/time/clock.h"
#include "engine/physics/bodies.h"
#include "engine/ui/ad_card.h"
#include "engine/ui/controller_focus.h"
#include "engine/ui/settings_screen.h"

namespace engine::ui {
namespace {

constexpr float kDegPerRad = 57.29578f;

float angleAbout(Vec2 centre, Vec2 p) {
  // Clockwise on screen from up (y grows downwards).
  return std::atan2(p.x - centre.x, centre.y - p.y) * kDegPerRad;
}

float wrapDegrees(float d) {
  while (d > 180) d -= 360;
  while (d < -180) d += 360;
  return d;
}

}  // namespace

PointerInput::Press* PointerInput::find(int id) {
  for (Press& p : presses_)
    if (p.live && p.id == id) return &p;
  return nullptr;
}

bool PointerInput::holding(HeldControl c) const {
  for (const Press& p : presses_)
    if (p.live && p.target == Target::Held && p.held == c) return true;
  return false;
}

ScreenLayer::Element* PointerInput::elementOf(const Press& p) {
  auto& elements = layer_.elements();
  if (p.element >= elements.size()) return nullptr;
  ScreenLayer::Element& e = elements[p.element];
  GameObject* o = e.object.get();
  return o && o == p.object.get() ? &e : nullptr;
}

void PointerInput::update() {
  UiHost& engine = layer_.engine();
  if (engine.sceneToken() != scene_) {
    // Presses made on the last screen end here without acting on this one.
    const bool first = scene_ == 0;
    scene_ = engine.sceneToken();
    if (!first) {
      sceneShownAt_ = engine.time().realtime();
      for (Press& p : presses_)
        if (p.live) p.target = Target::None, p.held = HeldControl::None, p.object = {};
    }
  }
  const Input& in = engine.input();
  if (in.mouseButtonDown()) begin(kMouse, in.mousePosition());
  if (in.mouseButton()) move(kMouse, in.mousePosition());
  if (in.mouseButtonUp()) end(kMouse, in.mousePosition());
  for (const Touch& t : in.touches()) {
    switch (t.phase) {
      case TouchPhase::Began:
        begin(t.fingerId, t.position);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        move(t.fingerId, t.position);
        break;
      case TouchPhase::Ended:
        // Began and ended between two frames: still a tap.
        if (!find(t.fingerId)) begin(t.fingerId, t.position);
        end(t.fingerId, t.position);
        break;
    }
  }
  for (Press& p : presses_)
    if (p.live && p.target == Target::Collider)
      if (GameObject* o = p.object.get()) pointerHook(*o, &Component::OnMouseDrag, "OnMouseDrag");
  drive();
}

void PointerInput::begin(int id, Vec2 at) {
  if (find(id)) end(id, at);  // a lost release
  auto slot =
      std::find_if(presses_.begin(), presses_.end(), [](const Press& p) { return !p.live; });
  if (slot == presses_.end()) return;
  Press& p = *slot;
  p = Press{};
  p.live = true;
  p.id = id;
  p.at = at;
  if (focus_) focus_->hide();  // the pointer took over from the controller
  if (layer_.engine().time().realtime() - sceneShownAt_ < kNewScreenGrace) return;
  if (card_ && card_->active()) {
    card_->press(at);
    return;  // the card takes every press while it is up
  }
  if (settings_ && settings_->isOpen()) {
    settings_->press(at);
    return;
  }
  auto& elements = layer_.elements();
  for (size_t i = elements.size(); i-- > 0;) {
    ScreenLayer::Element& e = elements[i];
    if (!e.contains(at)) continue;
    if (e.button.get()) {
      p.target = Target::Button;
    } else if (e.held != HeldControl::None) {
      p.target = Target::Held;
      p.held = e.held;
      if (e.held == HeldControl::Wheel) {
        p.grabAngle = angleAbout({(e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2}, at);
        p.wheelAtGrab = wheel_;
      }
    } else if (e.kind == ScreenLayer::Element::Kind::None ||
               e.kind == ScreenLayer::Element::Kind::Minimap) {
      continue;  // text and the map let presses through
    }
    p.element = i;
    p.object = e.object;
    return;  // the topmost picture takes it
  }
  pickCollider(p);
}

void PointerInput::move(int id, Vec2 at) {
  Press* p = find(id);
  if (!p) return;
  p->at = at;
  if (p->target == Target::Held && p->held == HeldControl::Wheel)
    if (ScreenLayer::Element* e = elementOf(*p)) {
      float now = angleAbout({(e->x0 + e->x1) / 2, (e->y0 + e->y1) / 2}, at);
      wheel_ =
          std::clamp(p->wheelAtGrab + wrapDegrees(now - p->grabAngle), -kWheelLock, kWheelLock);
    }
}

void PointerInput::end(int id, Vec2 at) {
  Press* p = find(id);
  if (!p) return;
  move(id, at);
  Press done = *p;
  p->live = false;
  if (done.target == Target::Button)
    if (ScreenLayer::Element* e = elementOf(done); e && e->contains(at))
      if (Button* b = e->button.get()) b->press();
  if (done.target == Target::Collider)
    if (GameObject* o = done.object.get()) pointerHook(*o, &Component::OnMouseUp, "OnMouseUp");
}

void PointerInput::pickCollider(Press& p) {
  UiHost& e = layer_.engine();
  // The HUD's camera sees no colliders: the main one's view picks them.
  const std::vector<GameObject*> objects = e.objects();  // a press, not every frame
  Camera* cam = nullptr;
  for (GameObject* o : objects)
    if (auto* c = o->tryGet<Camera>(); c && o->activeInHierarchy()) {
      cam = c;
      break;
    }
  if (cam && !cam->main) {
    cam = nullptr;
    for (GameObject* o : objects)
      if (auto* c = o->tryGet<Camera>(); c && c->main && o->activeInHierarchy()) {
        cam = c;
        break;
      }
  }
  if (!cam) return;
  const ScreenFrame& f = layer_.frame();
  // The camera's screen counts its own pixels, rows downwards as the window does.
  Vec3 screen{p.at.x / f.width * cam->screenWidth, p.at.y / f.height * cam->screenHeight, 0};
  Vec3 origin = cam->screenToWorldPoint(screen);
  Vec3 forward = cam->transform().forward();
  auto hit = e.physics().raycast(origin, forward, 5000);
  if (!hit || !hit->collider) return;
  GameObject& o = hit->collider->gameObject();
  p.target = Target::Collider;
  p.object = ObjectRef(&o);
  pointerHook(o, &Component::OnMouseDown, "OnMouseDown");
}

void PointerInput::pointerHook(GameObject& o, void (Component::*hook)(), const char* name) {
  // By index: a hook may add components to its object.
  for (size_t i = 0; i < o.components().size(); ++i) {
    Component* c = o.components()[i].get();
    if (!c->isRemoved()) layer_.engine().guardCall(name, c, [&] { (c->*hook)(); });
  }
}

void PointerInput::drive() {
  UiHost& e = layer_.engine();
  const bool gas = holding(HeldControl::Gas), brake = holding(HeldControl::Brake);
  const bool left = holding(HeldControl::Left), right = holding(HeldControl::Right);
  const bool wheelHeld = holding(HeldControl::Wheel);
  if (!wheelHeld && wheel_ != 0) {
    float back = kWheelReturn * e.time().unscaledDeltaTime();
    wheel_ = std::abs(wheel_) <= back ? 0 : wheel_ - std::copysign(back, wheel_);
  }
  for (ScreenLayer::Element& el : layer_.elements())
    if (el.held == HeldControl::Wheel) el.turn = wheel_;
  // Each axis only while the screen holds it (the wheel while it springs back too),
  // so keys and scripts keep their say over the rest: Gas on the screen with keys
  // steering. The seam lets go of an axis once the screen does.
  DriveInput& seam = e.drive();
  if (gas || brake)
    seam.hold(DriveSource::Player, DriveAxis::Throttle, gas ? 1.0f : -1.0f);
  else
    seam.release(DriveSource::Player, DriveAxis::Throttle);
  if (left || right || wheelHeld || wheel_ != 0) {
    // A steering mode shows the wheel or the buttons, never both.
    const float steer = wheelHeld || wheel_ != 0 ? wheel_ / kWheelLock
                                                 : (right ? 1.0f : 0.0f) - (left ? 1.0f : 0.0f);
    seam.hold(DriveSource::Player, DriveAxis::Steer, steer);
  } else {
    seam.release(DriveSource::Player, DriveAxis::Steer);
  }
}

}  // namespace engine::ui
