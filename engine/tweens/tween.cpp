#include "engine/tweens/tween.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/time/clock.h"

namespace engine {

TweenRequest::TweenRequest(GameObject& target, TweenKind kind) : target_(&target), kind_(kind) {}

TweenRequest& TweenRequest::onComplete(GameObject& target, std::string method) {
  completeTarget_ = ObjectRef(&target);
  completeMethod_ = std::move(method);
  return *this;
}

namespace {
bool worldAnglesWrapped(const GameObject& o) {
  const GameObject* parent = o.parent();
  return parent && !parent->transform().rotation().isIdentity();
}
}  // namespace

Vec3 Tweens::read(const Tween& t, GameObject& o) {
  const Transform& tr = o.transform();
  switch (t.kind) {
    case TweenKind::Move: return t.local ? tr.localPosition() : tr.position();
    case TweenKind::Rotate: return t.local ? tr.localEulerAngles() : tr.eulerAngles();
    case TweenKind::Scale: return tr.localScale();
  }
  return {};
}

void Tweens::write(const Tween& t, GameObject& o, Vec3 v) {
  Transform& tr = o.transform();
  if (t.mask != 0b111) {
    Vec3 current = read(t, o);
    for (int i = 0; i < 3; ++i)
      if (!(t.mask & (1u << i))) v[i] = current[i];
  }
  // World and local are one for an object without a parent: the short way.
  const bool local = t.local || !o.parent();
  switch (t.kind) {
    case TweenKind::Move: local ? tr.setLocalPosition(v) : tr.setPosition(v); break;
    case TweenKind::Rotate: local ? tr.setLocalEulerAngles(v) : tr.setEulerAngles(v); break;
    case TweenKind::Scale: tr.setLocalScale(v); break;
  }
}

uint64_t Tweens::start(const TweenRequest& r) {
  GameObject* o = r.target_.get();
  if (!o) return 0;
  Tween t{r.target_, easeFunction(r.ease_), clock_.time(), {}, r.to_, r.duration_, r.kind_, r.local_,
          r.mask_, r.loop_, false, false, r.completeTarget_, r.completeMethod_, nextId_++};
  t.from = read(t, *o);
  if (t.kind == TweenKind::Rotate && !t.local && worldAnglesWrapped(*o)) {
    // World angles composed through a turned parent read back in [0, 360): take the
    // same orientation's angles nearest the target, so the barrier at -50 that reads
    // 310 stays put and every target is reached the short way.
    for (int i = 0; i < 3; ++i)
      if (t.mask & (1u << i)) t.from[i] = t.to[i] + std::remainder(t.from[i] - t.to[i], 360.0f);
  }
  if (r.speed_ > 0) {
    Vec3 d{};
    for (int i = 0; i < 3; ++i)
      if (t.mask & (1u << i)) d[i] = t.to[i] - t.from[i];
    t.duration = d.length() / r.speed_;
  }
  if (!(t.duration > 0)) t.duration = 0;
  active_.push_back(std::move(t));
  return active_.back().id;
}

void Tweens::cancel(GameObject& target) {
  if (!advancing_) {
    std::erase_if(active_, [&](const Tween& t) { return t.target.get() == &target; });
    return;
  }
  // Inside a completion call: mark now, sweep once the calls are delivered.
  for (Tween& t : active_) {
    if (t.target.get() != &target) continue;
    t.cancelled = true;
    if (!t.ended) ++pendingRemoval_;
    t.ended = true;
  }
}

void Tweens::advance() {
  // Completion calls can start tweens; they are appended and first advanced next frame.
  const double now = clock_.time();
  const size_t count = active_.size();
  finished_.clear();
  for (size_t i = 0; i < count; ++i) {
    Tween& t = active_[i];
    GameObject* o = t.target.get();
    if (!o) {
      finished_.push_back(i);
      continue;
    }
    double elapsed = now - t.start;
    float p;
    bool done = false;
    if (t.duration <= 0) {
      p = 1;
      done = t.loop == TweenLoop::None;
    } else {
      double cycles = elapsed / t.duration;
      // Same tolerance as the routine clock, so a 1 s tween and a 1 s wait end together.
      if (t.loop == TweenLoop::None) {
        done = cycles >= 1.0 - 1e-6;
        p = done ? 1.0f : static_cast<float>(cycles);
      } else {
        double whole = std::floor(cycles);
        double frac = cycles - whole;
        p = static_cast<float>(frac);
        if (t.loop == TweenLoop::PingPong && static_cast<long long>(whole) % 2 == 1) p = 1 - p;
      }
    }
    const Vec3 v = t.from + (t.to - t.from) * t.ease(p);
    // Most tweens move a whole position in the space of the object's own values.
    if (t.kind == TweenKind::Move && t.mask == 0b111 && (t.local || !o->parent()))
      o->transform().setLocalPosition(v);
    else
      write(t, *o, v);
    if (done) finished_.push_back(i);
  }
  if (finished_.empty()) return;
  for (size_t i : finished_) active_[i].ended = true;
  pendingRemoval_ = finished_.size();
  // Deliver calls after the sweep, in start order. Indices stay valid: calls only
  // append (start) or mark (cancel); a tween cancelled by an earlier call is not
  // completed.
  advancing_ = true;
  for (size_t i : finished_) {
    const Tween& t = active_[i];
    if (!t.target.get() || t.completeMethod.empty()) continue;
    if (t.cancelled) continue;
    GameObject* target = t.completeTarget.get();
    std::string method = t.completeMethod;  // the call may grow active_
    if (target) call_(context_, *target, method);
  }
  advancing_ = false;
  std::erase_if(active_, [](const Tween& t) { return t.ended; });
  pendingRemoval_ = 0;
}

}  // namespace engine
