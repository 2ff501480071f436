/*
 * Runs a delayed rotation as a coroutine; isSlideEffectDone is static, so all instances share one
 * flag.
 */
#include "game/frontend/SlideEffect.h"

#include <utility>

#include "engine/core/engine.h"

bool SlideEffect::isSlideEffectDone = true;

SlideEffect::SlideEffect(float angle, float time, float speed, std::string axis)
    : angle(angle), time(time), speed(speed), axis(std::move(axis)) {}

// The parameters hide the fields of the same names, so the constructor's values are not read here.
// axis is taken by value and therefore outlives the waits.
engine::Routine SlideEffect::slideEffect(float angle, float time, float speed, std::string axis) {
  isSlideEffectDone = false;
  co_await engine::WaitSeconds{0.5f};
  auto request = engine::TweenRequest::rotate(gameObject());
  if (axis == "x")
    request.x(angle);
  else if (axis == "y")
    request.y(angle);
  else if (axis == "z")
    request.z(angle);
  request.seconds(time).speed(speed).onComplete(gameObject(), "rotateDone");
  engine().tweens().start(request);
  co_await engine::WaitSeconds{time};
  destroySelf();
}

void SlideEffect::rotateDone() { isSlideEffectDone = true; }
