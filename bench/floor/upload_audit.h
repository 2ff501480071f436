#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

// What a frame drawn through libepoxy asks of the GL besides its draws, the way a
// software rasteriser pays for it: between start() and finish() the upload, sync and
// framebuffer entry points are the audit's own, which note each call (and, at every
// draw, the buffers, textures and framebuffer it reads) before passing it on.
// An upload into an object a draw of the same frame already read makes the
// rasteriser finish what it has binned first: a stall the floor never has. llvmpipe
// also holds on to the textures the frames just before read: an upload into one
// after the frame's first draw waits as well. One audit kept across frames remembers
// what the earlier ones read.
// The code drawing the frame is not changed. One audit at a time; not thread-safe.
namespace floor_capture {

struct UploadReport {
  int draws = 0;
  int uploads = 0;              // glBufferData/SubData, glTexImage2D/SubImage2D, glMapBufferRange
  int uploadsAfterUse = 0;      // of those, into an object a draw this frame read, or a
                                // texture an earlier frame read, after this frame's first draw
  int respecified = 0;          // glTexImage2D on a texture that already had storage
  int syncs = 0;                // glFinish, glReadPixels, glClientWaitSync, glGetError
  // glFlush: what is drawn so far handed to the rasteriser while the rest is sent. No
  // wait of its own (llvmpipe waits only when it has no free scene to bin into: the
  // frame's CPU time shows that), so counted apart from the syncs.
  int flushes = 0;
  int framebufferSwitches = 0;  // draw framebuffer bound to a different one
  long uploadedBytes = 0;
  double uploadMicroseconds = 0;      // spent in the driver's upload calls
  std::vector<std::string> findings;  // each upload and each sync, in order
  std::string error;                  // the entry points could not be swapped
};

class UploadAudit {
 public:
  UploadAudit() = default;
  ~UploadAudit();
  UploadAudit(const UploadAudit&) = delete;
  UploadAudit& operator=(const UploadAudit&) = delete;

  // One frame: from its first GL call to its last before the swap.
  void start();
  UploadReport finish();

 private:
  bool auditing_ = false;
  std::set<std::pair<char, unsigned>> earlier_;
};

}  // namespace floor_capture
