/*
 * Builds a texture with a framebuffer around it, either a colour picture with its own depth buffer
 * or a depth map without colour. The result is complete or empty, and the 2D texture, renderbuffer
 * and framebuffer bindings end at zero.
 */
#include "engine/render/gl/gl_objects.h"

namespace engine {

GlRenderTarget GlRenderTarget::create(Kind kind, int width, int height, GLenum* status) {
  GlRenderTarget t;
  const bool picture = kind == Kind::Picture;
  t.texture_ = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D, t.texture_.id());
  if (picture)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // GLES 3.0 has no border colour: whoever reads past the edge decides what it means.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (!picture) {
    // Linear filtering of a comparison gives four taps for the price of one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // A lookup passes where the reference depth is at most the stored one: against a stored 0.5,
    // 0.4 gives 1 and 0.6 gives 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  t.framebuffer_ = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer_.id());
  if (picture) {
    t.depth_ = GlRenderbuffer::create();
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth_.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture_.id(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth_.id());
  } else {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.texture_.id(), 0);
    // With no colour attached, desktop GL can report the framebuffer incomplete unless its draw
    // and read buffers are none.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
  }
  const GLenum complete = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status) *status = complete;
  // Returning an empty target destroys `t`, which deletes the GL objects made above.
  if (complete != GL_FRAMEBUFFER_COMPLETE) return {};
  t.width_ = width, t.height_ = height;
  return t;
}

}  // namespace engine
