#pragma once

#include <string>
#include <vector>

// What a frame drawn through libepoxy asks of the GL besides its draws, the way a
// software rasteriser pays for it: between start() and finish() the upload, sync and
// framebuffer entry points are the audit's own, which note each call (and, at every
// draw, the buffers, textures and framebuffer it reads) before passing it on.
// An upload into an object a draw of the same frame already read makes the
// rasteriser finish what it has binned first: a stall the floor never has.
// The code drawing the frame is not changed. One audit at a time; not thread-safe.
namespace floor_capture {

struct UploadReport {
  int draws = 0;
  int uploads = 0;             // glBufferData/SubData, glTexImage2D/SubImage2D, glMapBufferRange
  int uploadsAfterUse = 0;     // of those, into an object a draw this frame read
  int respecified = 0;         // glTexImage2D on a texture that already had storage
  int syncs = 0;               // glFlush, glFinish, glReadPixels, glClientWaitSync, glGetError
  int framebufferSwitches = 0; // draw framebuffer bound to a different one
  long uploadedBytes = 0;
  std::vector<std::string> findings;  // each upload after use and each sync, in order
  std::string error;                  // the entry points could not be swapped
};

class UploadAudit {
 public:
  UploadAudit() = default;
  ~UploadAudit();
  UploadAudit(const UploadAudit&) = delete;
  UploadAudit& operator=(const UploadAudit&) = delete;

  void start();
  UploadReport finish();

 private:
  bool auditing_ = false;
};

}  // namespace floor_capture
