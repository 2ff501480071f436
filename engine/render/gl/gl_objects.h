#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <utility>

namespace engine {

enum class GlKind { Buffer, VertexArray, Texture, Program, Framebuffer, Renderbuffer };

// One GL object, owned: made by create(), deleted with its owner, moved never copied,
// so that no id is deleted twice or left behind. Needs the context it was made in.
template <GlKind Kind>
class GlObject {
 public:
  GlObject() = default;
  explicit GlObject(GLuint adopted) : id_(adopted) {}
  static GlObject create() {
    GLuint id = 0;
    if constexpr (Kind == GlKind::Buffer) glGenBuffers(1, &id);
    if constexpr (Kind == GlKind::VertexArray) glGenVertexArrays(1, &id);
    if constexpr (Kind == GlKind::Texture) glGenTextures(1, &id);
    if constexpr (Kind == GlKind::Program) id = glCreateProgram();
    if constexpr (Kind == GlKind::Framebuffer) glGenFramebuffers(1, &id);
    if constexpr (Kind == GlKind::Renderbuffer) glGenRenderbuffers(1, &id);
    return GlObject(id);
  }
  ~GlObject() { reset(); }
  GlObject(GlObject&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  GlObject& operator=(GlObject&& o) noexcept {
    if (this != &o) reset(), id_ = std::exchange(o.id_, 0);
    return *this;
  }
  GlObject(const GlObject&) = delete;
  GlObject& operator=(const GlObject&) = delete;

  GLuint id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void reset() {
    if (!id_) return;
    if constexpr (Kind == GlKind::Buffer) glDeleteBuffers(1, &id_);
    if constexpr (Kind == GlKind::VertexArray) glDeleteVertexArrays(1, &id_);
    if constexpr (Kind == GlKind::Texture) glDeleteTextures(1, &id_);
    if constexpr (Kind == GlKind::Program) glDeleteProgram(id_);
    if constexpr (Kind == GlKind::Framebuffer) glDeleteFramebuffers(1, &id_);
    if constexpr (Kind == GlKind::Renderbuffer) glDeleteRenderbuffers(1, &id_);
    id_ = 0;
  }

 private:
  GLuint id_ = 0;
};

using GlBuffer = GlObject<GlKind::Buffer>;
using GlVertexArray = GlObject<GlKind::VertexArray>;
using GlTexture = GlObject<GlKind::Texture>;
using GlProgram = GlObject<GlKind::Program>;
using GlFramebuffer = GlObject<GlKind::Framebuffer>;
using GlRenderbuffer = GlObject<GlKind::Renderbuffer>;

// A texture drawn into and then read, with its framebuffer: a picture (with the depth
// buffer it is drawn with) or a depth map (read by comparison, as the sun's shadows
// are). Filtered linearly, clamped at its edges. Moved, never copied, as its parts.
class GlRenderTarget {
 public:
  enum class Kind : uint8_t { Picture, DepthMap };

  GlRenderTarget() = default;
  // Empty when the driver cannot draw into it; `status` says why.
  static GlRenderTarget create(Kind kind, int width, int height, GLenum* status = nullptr);
  GlRenderTarget(GlRenderTarget&&) noexcept = default;
  GlRenderTarget& operator=(GlRenderTarget&&) noexcept = default;
  GlRenderTarget(const GlRenderTarget&) = delete;
  GlRenderTarget& operator=(const GlRenderTarget&) = delete;

  explicit operator bool() const { return static_cast<bool>(framebuffer_); }
  GLuint framebuffer() const { return framebuffer_.id(); }
  GLuint texture() const { return texture_.id(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  GlFramebuffer framebuffer_;
  GlTexture texture_;
  GlRenderbuffer depth_;
  int width_ = 0, height_ = 0;
};

}  // namespace engine
