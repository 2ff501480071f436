#include "engine/render/gl/gl_edge_smoothing.h"

#include "engine/render/gl/gl_program.h"

namespace engine {

namespace {

const char* kVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Four taps between pixels (each the mean of four) find the edge and its direction;
// two or four taps along it blend it, unless that strays outside the neighbourhood's
// range (a detail, not an edge).
const char* kFragment = R"(
in vec2 vUv;
uniform sampler2D uFrame;
uniform vec2 uTexel;
out vec4 fragColor;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
  vec3 m = texture(uFrame, vUv).rgb;
  float nw = luma(texture(uFrame, vUv + vec2(-0.5, -0.5) * uTexel).rgb);
  float ne = luma(texture(uFrame, vUv + vec2(0.5, -0.5) * uTexel).rgb);
  float sw = luma(texture(uFrame, vUv + vec2(-0.5, 0.5) * uTexel).rgb);
  float se = luma(texture(uFrame, vUv + vec2(0.5, 0.5) * uTexel).rgb);
  float lm = luma(m);
  float lo = min(lm, min(min(nw, ne), min(sw, se)));
  float hi = max(lm, max(max(nw, ne), max(sw, se)));
  if (hi - lo < max(0.06, hi * 0.15)) {
    fragColor = vec4(m, 1.0);
    return;
  }
  vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
  float reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * uTexel;
  vec3 a = 0.5 * (texture(uFrame, vUv - dir * (1.0 / 6.0)).rgb +
                  texture(uFrame, vUv + dir * (1.0 / 6.0)).rgb);
  vec3 b = a * 0.5 + 0.25 * (texture(uFrame, vUv - dir * 0.5).rgb +
                             texture(uFrame, vUv + dir * 0.5).rgb);
  float lb = luma(b);
  fragColor = vec4((lb < lo || lb > hi) ? a : b, 1.0);
}
)";

}  // namespace

bool GlEdgeSmoothing::init(const std::string& header, Log& log) {
  program_ = linkProgram(kVertex, kFragment, header, log);
  if (!program_) return false;
  texel_ = glGetUniformLocation(program_.id(), "uTexel");
  frame_ = glGetUniformLocation(program_.id(), "uFrame");
  return true;
}

void GlEdgeSmoothing::release() {
  framebuffer_.reset(), colour_.reset(), depth_.reset();
  width_ = height_ = 0;
}

bool GlEdgeSmoothing::ensure(int width, int height) {
  if (!program_) return false;
  if (framebuffer_ && width == width_ && height == height_) return true;
  release();
  colour_ = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D, colour_.id());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  depth_ = GlRenderbuffer::create();
  glBindRenderbuffer(GL_RENDERBUFFER, depth_.id());
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  framebuffer_ = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_.id(), 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.id());
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    release();
    return false;
  }
  width_ = width, height_ = height;
  return true;
}

void GlEdgeSmoothing::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id()); }

void GlEdgeSmoothing::apply(GLuint framebuffer, GLuint emptyVertexArray) const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(program_.id());
  glUniform2f(texel_, 1.0f / static_cast<float>(width_), 1.0f / static_cast<float>(height_));
  glUniform1i(frame_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, colour_.id());
  glBindVertexArray(emptyVertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace engine
