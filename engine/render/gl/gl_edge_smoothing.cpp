#include "engine/render/gl/gl_edge_smoothing.h"

#include "engine/render/gl/gl_program.h"

namespace engine {

namespace {

const char* kVertex = R"(
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kLuma = R"(
uniform sampler2D uFrame;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
)";

// A rasteriser on the CPU runs both sides of every branch, so the pixels on an edge
// are found first and marked in the depth buffer; the blend then runs only where the
// depth test lets it, which such a rasteriser checks before shading a block at all.
// The mark: the picture copied through, and an edge wherever the pixel and its four
// neighbours (read unfiltered) span a contrast that is not a mere detail. The ground's
// grain spans up to a fifth of its brightness: marked, it would be blurred, and its
// specks would wake the blend in most blocks of the ground.
const char* kMark = R"(
out vec4 fragColor;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(uFrame, 0) - 1;
  vec3 m = texelFetch(uFrame, p, 0).rgb;
  float n = luma(texelFetch(uFrame, ivec2(p.x, min(p.y + 1, last.y)), 0).rgb);
  float s = luma(texelFetch(uFrame, ivec2(p.x, max(p.y - 1, 0)), 0).rgb);
  float e = luma(texelFetch(uFrame, ivec2(min(p.x + 1, last.x), p.y), 0).rgb);
  float w = luma(texelFetch(uFrame, ivec2(max(p.x - 1, 0), p.y), 0).rgb);
  float lm = luma(m);
  float lo = min(lm, min(min(n, s), min(e, w)));
  float hi = max(lm, max(max(n, s), max(e, w)));
  gl_FragDepth = hi - lo < max(0.06, hi * 0.22) ? 1.0 : 0.0;
  fragColor = vec4(m, 1.0);
}
)";

// The blend, on the marked pixels: the four diagonal neighbours (read unfiltered,
// cheaper than filtered taps on a CPU rasteriser) give the edge's direction; two or
// four taps along it blend it, unless that strays outside the neighbourhood's range
// (the classic fast approximate method).
const char* kBlend = R"(
uniform vec2 uTexel;
out vec4 fragColor;
void main() {
  vec2 uv = gl_FragCoord.xy * uTexel;
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 lo2 = max(p - 1, ivec2(0)), hi2 = min(p + 1, textureSize(uFrame, 0) - 1);
  float lm = luma(texelFetch(uFrame, p, 0).rgb);
  float nw = luma(texelFetch(uFrame, ivec2(lo2.x, lo2.y), 0).rgb);
  float ne = luma(texelFetch(uFrame, ivec2(hi2.x, lo2.y), 0).rgb);
  float sw = luma(texelFetch(uFrame, ivec2(lo2.x, hi2.y), 0).rgb);
  float se = luma(texelFetch(uFrame, ivec2(hi2.x, hi2.y), 0).rgb);
  float lo = min(lm, min(min(nw, ne), min(sw, se)));
  float hi = max(lm, max(max(nw, ne), max(sw, se)));
  vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
  float reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * uTexel;
  vec3 a = 0.5 * (texture(uFrame, uv - dir * (1.0 / 6.0)).rgb +
                  texture(uFrame, uv + dir * (1.0 / 6.0)).rgb);
  vec3 b = a * 0.5 + 0.25 * (texture(uFrame, uv - dir * 0.5).rgb +
                             texture(uFrame, uv + dir * 0.5).rgb);
  float lb = luma(b);
  fragColor = vec4((lb < lo || lb > hi) ? a : b, 1.0);
}
)";

}  // namespace

bool GlEdgeSmoothing::init(const std::string& header, Log& log) {
  mark_ = linkProgram(kVertex, (std::string(kLuma) + kMark).c_str(), header, log);
  blend_ = linkProgram(kVertex, (std::string(kLuma) + kBlend).c_str(), header, log);
  if (!mark_ || !blend_) return false;
  markFrame_ = glGetUniformLocation(mark_.id(), "uFrame");
  blendFrame_ = glGetUniformLocation(blend_.id(), "uFrame");
  blendTexel_ = glGetUniformLocation(blend_.id(), "uTexel");
  return true;
}

void GlEdgeSmoothing::release() { target_ = {}; }

namespace {

// Without a depth buffer the marks would be lost and every pixel blended.
bool hasDepth(GLuint framebuffer) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  const GLenum attachment = framebuffer == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
  GLint type = GL_NONE, bits = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type != GL_NONE)
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
  return bits > 0;
}

}  // namespace

bool GlEdgeSmoothing::ensure(int width, int height, GLuint output) {
  if (!mark_ || !blend_) return false;
  if (target_ && width == target_.width() && height == target_.height()) return true;
  target_ = {};
  if (!hasDepth(output)) return false;
  target_ = GlRenderTarget::create(GlRenderTarget::Kind::Picture, width, height);
  return static_cast<bool>(target_);
}

void GlEdgeSmoothing::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer()); }

void GlEdgeSmoothing::apply(GLuint framebuffer, GLuint emptyVertexArray) const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, target_.texture());
  glBindVertexArray(emptyVertexArray);
  // Every pixel copied, the edges marked nearer than the blend's triangle...
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_ALWAYS);
  glUseProgram(mark_.id());
  glUniform1i(markFrame_, 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // ...which then passes only there.
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_GREATER);
  glUseProgram(blend_.id());
  glUniform1i(blendFrame_, 0);
  glUniform2f(blendTexel_, 1.0f / static_cast<float>(target_.width()),
              1.0f / static_cast<float>(target_.height()));
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_DEPTH_TEST);
}

}  // namespace engine
