#include "app/window/frame_limiter.h"

#include <thread>

namespace app {

void FrameLimiter::setRate(int framesPerSecond) {
  period_ = framesPerSecond > 0 ? std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(1.0 / framesPerSecond))
                                : Clock::duration::zero();
  next_ = Clock::now() + period_;
}

void FrameLimiter::wait() {
  if (period_ == Clock::duration::zero()) return;
  Clock::time_point now = Clock::now();
  if (now < next_) {
    std::this_thread::sleep_until(next_);
    next_ += period_;
  } else {
    // Late: start counting again from now rather than racing to catch up.
    next_ = now + period_;
  }
}

}  // namespace app
