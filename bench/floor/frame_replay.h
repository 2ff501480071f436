#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frame_capture.h"

// The floor: a captured frame drawn again with nothing of ours in between. Every GL
// object is made once, up front; a frame is the capture's commands as a flat list of
// GL calls, each state change issued only where the frame before left it different
// (worked out once, so a frame looks nothing up and uploads nothing).
namespace floor_capture {

class FrameReplay {
 public:
  // Needs a current GL context; throws std::runtime_error on anything the driver
  // refuses (a shader that does not compile, an incomplete framebuffer).
  explicit FrameReplay(Capture capture);
  ~FrameReplay();
  FrameReplay(const FrameReplay&) = delete;
  FrameReplay& operator=(const FrameReplay&) = delete;

  void drawFrame();
  // Drawn in turn with other frames' replays: every frame after the first starts as
  // `previous` left the context. Its objects are not this replay's, so each binding
  // is made again; the rest of the state is set only where it differs. Planned round
  // the whole ring twice, so that what one frame leaves untouched carries on.
  void follow(const FrameReplay& previous);
  // The window's pixels as the capture's own picture holds them.
  std::vector<uint8_t> readPicture() const;
  const Capture& capture() const { return capture_; }
  int64_t drawCalls() const { return drawCalls_; }
  // Draw calls a steady frame issues: the capture's draw count when all replayed.
  int64_t drawsPerFrame() const;
  // glFlush calls a frame makes (the capture's hand-overs to the rasteriser).
  int64_t flushesPerFrame() const;
  int64_t triangles() const { return triangles_; }
  int64_t framesDrawn() const { return frames_; }
  // GL calls a steady frame makes (the first makes more: it sets everything).
  size_t callsPerFrame() const { return steady_.size(); }

  struct Op {
    enum Code : uint8_t {
      DrawFramebuffer, ReadFramebuffer, Viewport, Enable, Disable, DepthMask, ColourMask,
      DepthFunc, BlendFunc, BlendEquation, CullFace, FrontFace, PolygonOffset, ClearColour,
      ClearDepth, UseProgram, VertexArray, ActiveTexture, BindTexture, Uniform, VertexAttrib,
      DrawArrays, DrawElements, DrawElementsInstanced, Clear, Blit, Flush,
    };
    Code code;
    GLenum e = 0;
    GLint i[4]{};
    float f[2]{};
    const void* p = nullptr;
  };

 private:
  struct Tracker;
  void createObjects();
  GLuint bufferFor(int32_t blob);
  void plan(const Command& c, Tracker& t, std::vector<Op>& out) const;
  void run(const std::vector<Op>& ops) const;

  Capture capture_;
  std::vector<GLuint> blobBuffers_, textures_, renderbuffers_, framebuffers_, programs_, vertexArrays_;
  std::vector<std::vector<GLint>> locations_;  // per program, per uniform slot
  std::vector<Op> first_, steady_;
  std::unique_ptr<Tracker> end_;  // the state a frame of this replay ends in
  int64_t drawCalls_ = 0, triangles_ = 0, frames_ = 0;
};

}  // namespace floor_capture
