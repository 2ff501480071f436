#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/object_ref.h"
#include "engine/tweens/easing.h"

namespace engine {

class Clock;
class GameObject;

enum class TweenKind : uint8_t { Move, Rotate, Scale };
enum class TweenLoop : uint8_t { None, Loop, PingPong };

// One request to animate an object: move / rotate / scale to a target, on single
// components (a component not given keeps its value) or the whole vector, in local
// or world space, over a duration or at a speed, with an easing, a loop mode and an
// optional completion call of a named operation on a named object.
//
//   engine.tweens().start(TweenRequest::move(panel).x(0).y(0).local().seconds(1)
//                             .onComplete(self, "showFinaleAd"));
class TweenRequest {
 public:
  static TweenRequest move(GameObject& target) { return TweenRequest(target, TweenKind::Move); }
  static TweenRequest rotate(GameObject& target) { return TweenRequest(target, TweenKind::Rotate); }
  static TweenRequest scale(GameObject& target) { return TweenRequest(target, TweenKind::Scale); }

  TweenRequest& x(float v) { return component(0, v); }
  TweenRequest& y(float v) { return component(1, v); }
  TweenRequest& z(float v) { return component(2, v); }
  TweenRequest& to(Vec3 v) {
    to_ = v;
    mask_ = 0b111;
    return *this;
  }
  TweenRequest& local() { local_ = true; return *this; }
  TweenRequest& world() { local_ = false; return *this; }
  // Pace: a duration in seconds, or a speed in units, degrees or scale per second
  // (the duration then follows from the distance when the tween starts).
  TweenRequest& seconds(float s) { duration_ = s; speed_ = 0; return *this; }
  TweenRequest& speed(float perSecond) { speed_ = perSecond; return *this; }
  TweenRequest& ease(Ease e) { ease_ = e; return *this; }
  TweenRequest& loop(TweenLoop l) { loop_ = l; return *this; }
  TweenRequest& onComplete(GameObject& target, std::string method);

 private:
  friend class Tweens;
  TweenRequest(GameObject& target, TweenKind kind);
  TweenRequest& component(int i, float v) {
    to_[i] = v;
    mask_ |= static_cast<uint8_t>(1u << i);
    return *this;
  }

  ObjectRef target_;
  TweenKind kind_;
  Vec3 to_{};
  uint8_t mask_ = 0;
  bool local_ = false;
  float duration_ = 1;
  float speed_ = 0;
  Ease ease_ = Ease::Linear;
  TweenLoop loop_ = TweenLoop::None;
  ObjectRef completeTarget_;
  std::string completeMethod_;
};

// Runs every tween on game time, in step 4 of the frame. A tween that reaches its
// end completes and delivers its call in that same frame, whatever a later step of
// the frame does to the time scale. A tween ends with its object.
class Tweens {
 public:
  using CompletionCall = void (*)(void* context, GameObject& target, const std::string& method);

  Tweens(const Clock& clock, CompletionCall call, void* context)
      : clock_(clock), call_(call), context_(context) {}

  // Returns an id (for tests and dumps).
  uint64_t start(const TweenRequest& request);
  void advance();
  size_t activeCount() const { return active_.size() - pendingRemoval_; }
  // Ends every tween on `target` without completing it; safe from a completion call.
  void cancel(GameObject& target);

 private:
  // What advance() reads for every tween every frame comes first, in one cache line
  // for most tweens; the completion call after it.
  struct Tween {
    ObjectRef target;
    EaseFn ease;
    double start;
    Vec3 from, to;
    float duration;
    TweenKind kind;
    bool local;
    uint8_t mask;
    TweenLoop loop;
    bool ended = false;      // finished or cancelled; swept at the end of advance()
    bool cancelled = false;  // by a completion call of the same frame: no call of its own
    ObjectRef completeTarget;
    std::string completeMethod;
    uint64_t id;
  };
  static Vec3 read(const Tween& t, GameObject& o);
  static void write(const Tween& t, GameObject& o, Vec3 v);

  const Clock& clock_;
  CompletionCall call_;
  void* context_;
  // In start order: tweens are appended and removed only by a stable sweep, so
  // completion calls, which may start or cancel tweens, never see the list shift.
  std::vector<Tween> active_;
  std::vector<size_t> finished_;  // reused every frame
  size_t pendingRemoval_ = 0;     // ended but not yet swept (only inside advance())
  bool advancing_ = false;
  uint64_t nextId_ = 1;
};

}  // namespace engine
