/*
 * Holds an offscreen framebuffer with several samples a pixel and blits it down to one sample
 * elsewhere. A frame calls ensure(), then bind(), draws, and ends with resolve(). On GLES,
 * ensure() adds a single-sampled buffer that resolve() passes through. After a failed ensure() the
 * object is empty and converts to false.
 */
#include "engine/render/gl/gl_multisample.h"

#include <algorithm>

namespace engine {

void GlMultisampleTarget::release() {
  framebuffer_.reset(), single_.reset();
  colour_.reset(), depth_.reset(), singleColour_.reset();
  width_ = height_ = samples_ = 0;
}

bool GlMultisampleTarget::ensure(int width, int height, int samples, bool gles) {
  // Only the size is compared, so a new sample count takes effect after release() or a change of
  // size.
  if (framebuffer_ && width == width_ && height == height_) return true;
  release();
  GLint most = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &most);
  // The driver's limit caps the request: 4 asked with a limit of 2 gives 2. Below two there is
  // nothing to average.
  samples = std::min(samples, static_cast<int>(most));
  if (samples < 2) return false;
  gles_ = gles;
  auto storage = [&](GlRenderbuffer& rb, GLenum format, int count) {
    rb = GlRenderbuffer::create();
    glBindRenderbuffer(GL_RENDERBUFFER, rb.id());
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, count, format, width, height);
  };
  storage(colour_, GL_RGBA8, samples);
  storage(depth_, GL_DEPTH_COMPONENT24, samples);
  framebuffer_ = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_.id());
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.id());
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok && gles) {
    // GLES resolves only into the same format; the window's may differ (RGB8), so
    // the samples go to a plain RGBA8 buffer first and are copied from there.
    storage(singleColour_, GL_RGBA8, 0);
    single_ = GlFramebuffer::create();
    glBindFramebuffer(GL_FRAMEBUFFER, single_.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              singleColour_.id());
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  // The default framebuffer is left bound, so the caller has to call bind() before drawing.
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    release();
    return false;
  }
  width_ = width, height_ = height, samples_ = samples;
  return true;
}

void GlMultisampleTarget::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id()); }

void GlMultisampleTarget::resolve(GLuint framebuffer) const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_.id());
  if (gles_) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, single_.id());
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, single_.id());
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  // Only colour is copied; the world's depth stays behind. On desktop GL this blit averages the
  // samples, while on GLES that is already done and this one may convert the format.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

}  // namespace engine
