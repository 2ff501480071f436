#pragma once

#include <string>

#include "frame_capture.h"

// Records one frame drawn through libepoxy in this process, in an SDL GL context:
// between start() and finish() its draw, clear and blit entry points are the
// recorder's own, which read the whole GL state each command ran under back with
// glGet* (and the bytes of every buffer and texture it read) before passing the call
// on. The code drawing the frame is not changed. One recorder at a time; not
// thread-safe (a GL context is not).
namespace floor_capture {

class FrameRecorder {
 public:
  FrameRecorder() = default;
  ~FrameRecorder();
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;

  void start(int width, int height);
  // Puts the entry points back and reads the window's picture. Empty `error()` when
  // every command was understood; otherwise the first thing the capture does not
  // know (and the capture is not the frame).
  Capture finish();
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool recording_ = false;
};

}  // namespace floor_capture
