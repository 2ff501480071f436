#pragma once

#include <cstdint>

namespace engine {

// Frame time. The deltas are fixed when a frame starts; changing the time scale in
// the middle of a frame takes effect with the next one.
class Clock {
 public:
  // Game seconds of this frame (real delta times the time scale at frame start).
  float deltaTime() const { return delta_; }
  float unscaledDeltaTime() const { return realDelta_; }
  // Elapsed game and real seconds since the engine started.
  double time() const { return time_; }
  double realtime() const { return realtime_; }
  uint64_t frameCount() const { return frame_; }

  float timeScale() const { return scale_; }
  void setTimeScale(float scale) { scale_ = scale < 0 ? 0 : scale; }

  void beginFrame(float realDelta) {
    realDelta_ = realDelta;
    delta_ = realDelta * scale_;
    time_ += delta_;
    realtime_ += realDelta;
    ++frame_;
  }

 private:
  float delta_ = 0, realDelta_ = 0, scale_ = 1;
  double time_ = 0, realtime_ = 0;
  uint64_t frame_ = 0;
};

}  // namespace engine
