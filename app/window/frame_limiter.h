#pragma once

#include <chrono>

namespace app {

// Keeps frames from coming faster than a rate, by sleeping out the rest of each
// frame's period. Our own, because no vsync comes under Xvfb or EGL. A frame that
// runs late does not make the next ones hurry to catch up.
class FrameLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FrameLimiter(int framesPerSecond = 60) { setRate(framesPerSecond); }
  // 0 or less: no limit.
  void setRate(int framesPerSecond);
  // Call once per frame, after it is drawn.
  void wait();

 private:
  Clock::duration period_{};
  Clock::time_point next_{};
};

}  // namespace app
