// The OpenGL backend: GL 3.3 core, and GLES 3 where the context is one (the shaders
// are written for both; only the version line differs). Everything it draws comes
// from SceneBatch, which knows no GL.
#include "engine/render/gl/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/render/mesh_library.h"
#include "engine/render/scene_batch.h"

namespace engine {

namespace {

// Light and fog per vertex: llvmpipe's cost is in the fragments, and the terrain's
// 4 m cells and the flat faces of the props light the same either way.
const char* kWorldVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in float aShading;
uniform mat4 uViewProjection;
uniform vec2 uUvOffset;
uniform vec3 uEye;
uniform vec3 uSun;
uniform float uFogDensity;
out vec2 vUv;
out vec4 vColor;
out float vFog;
void main() {
  gl_Position = uViewProjection * vec4(aPos, 1.0);
  vec3 c = aColor.rgb;
  if (aShading < 0.5) {
    vec3 n = normalize(aNormal);
    float sun = max(dot(n, uSun), 0.0);
    vec3 ambient = mix(vec3(0.28, 0.26, 0.25), vec3(0.46, 0.5, 0.58), 0.5 + 0.5 * n.y);
    c *= ambient + vec3(1.0, 0.95, 0.86) * sun * 0.68;
  }
  float d = length(aPos - uEye) * uFogDensity;
  float fog = 1.0 - exp(-d * d);
  if (aShading > 1.5) fog *= 0.2;
  vFog = clamp(fog, 0.0, 1.0);
  vColor = vec4(c, aColor.a);
  vUv = aUv + uUvOffset;
}
)";

const char* kWorldFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vFog;
uniform vec3 uFogColor;
#ifdef TEXTURED
uniform sampler2D uTexture;
#endif
out vec4 fragColor;
void main() {
  vec4 base = vColor;
#ifdef TEXTURED
  base *= texture(uTexture, vUv);
#endif
  fragColor = vec4(mix(base.rgb, uFogColor, vFog), base.a);
}
)";

// Drawn after the solid world at the far plane, so only the pixels that nothing
// covers pay for it. The view direction is linear across the screen.
const char* kSkyVertex = R"(
uniform vec3 uForward;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec2 uTan;
out vec3 vDir;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vDir = uForward + uRight * p.x * uTan.x + uUp * p.y * uTan.y;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec3 vDir;
uniform vec3 uSun;
uniform vec3 uHorizon;
uniform vec3 uZenith;
out vec4 fragColor;
void main() {
  vec3 dir = normalize(vDir);
  float h = dir.y;
  vec3 c = mix(uHorizon, uZenith, sqrt(clamp(h, 0.0, 1.0)));
  c = mix(c, vec3(0.55, 0.62, 0.66), clamp(-h * 3.0, 0.0, 1.0));
  float s = max(dot(dir, uSun), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8;
  float s256 = s16 * s16;
  s256 *= s256;
  c += vec3(1.0, 0.92, 0.75) * (s256 * 0.9 + s8 * s4 * 0.18);
  fragColor = vec4(c, 1.0);
}
)";

const char* kOverlayVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
  vUv = aUv;
  vColor = aColor;
}
)";

const char* kOverlayFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

struct OverlayVertex {
  float x, y, u, v;
  uint8_t r, g, b, a;
};

constexpr float kHorizon[3] = {0.74f, 0.84f, 0.94f};
constexpr float kZenith[3] = {0.24f, 0.47f, 0.84f};

// A vertex and index buffer with their attribute layout; grows, never shrinks.
struct Buffer {
  GLuint vao = 0, vbo = 0, ibo = 0;
  size_t vertexBytes = 0, indexBytes = 0;

  void create(bool overlay) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    if (overlay) {
      const GLsizei stride = sizeof(OverlayVertex);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, at(0));
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(8));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(16));
    } else {
      const GLsizei stride = sizeof(Vertex);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, px)));
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, nx)));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, u)));
      glEnableVertexAttribArray(3);
      glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Vertex, r)));
      glEnableVertexAttribArray(4);
      glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, shading)));
    }
    glBindVertexArray(0);
  }

  void destroy() {
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
    vao = vbo = ibo = 0;
  }

  static void upload(GLenum target, const void* data, size_t bytes, size_t& capacity,
                     GLenum usage) {
    if (bytes == 0) return;
    if (bytes > capacity || usage == GL_STATIC_DRAW) {
      capacity = usage == GL_STATIC_DRAW ? bytes : bytes + bytes / 2;
      glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, usage);
    }
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
  }

  // Binds the array and fills it (the element buffer is part of the array's state).
  void fill(const void* vertices, size_t vbytes, const void* indices, size_t ibytes,
            GLenum usage) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    upload(GL_ARRAY_BUFFER, vertices, vbytes, vertexBytes, usage);
    upload(GL_ELEMENT_ARRAY_BUFFER, indices, ibytes, indexBytes, usage);
  }
  void fill(const MeshData& m, GLenum usage) {
    fill(m.vertices.data(), m.vertices.size() * sizeof(Vertex), m.indices.data(),
         m.indices.size() * sizeof(uint32_t), usage);
  }
};

GLuint compile(GLenum kind, const std::string& source, Log& log) {
  GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char info[1024] = {};
    glGetShaderInfoLog(s, sizeof info, nullptr, info);
    log.error(std::string("renderer: shader does not compile: ") + info);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint link(const char* vertex, const char* fragment, const std::string& header, Log& log) {
  GLuint vs = compile(GL_VERTEX_SHADER, header + vertex, log);
  GLuint fs = compile(GL_FRAGMENT_SHADER, header + fragment, log);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char info[1024] = {};
    glGetProgramInfoLog(p, sizeof info, nullptr, info);
    log.error(std::string("renderer: shaders do not link: ") + info);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Called by the driver, through C: nothing may leave it (a log sink that throws
// goes to stderr instead).
void GLAPIENTRY onDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei,
                               const GLchar* message, const void* user) noexcept {
  if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH) return;
  try {
    static_cast<Log*>(const_cast<void*>(user))->error(std::string("GL error: ") + message);
  } catch (...) {
    std::fprintf(stderr, "relayhaul: GL error (its log line failed): %s\n", message);
  }
}

class GlRenderer final : public Renderer {
 public:
  explicit GlRenderer(Log& log) : log_(log), batch_(log) {}
  ~GlRenderer() override;
  bool init();

  void drawFrame(Engine& engine, int width, int height, float alpha, const DrawList2D& overlay,
                 const TextureSet& textures) override;
  bool readFrame(Image& out) override;

 private:
  struct WorldUniforms {
    GLint viewProjection, uvOffset, eye, sun, fogColor, fogDensity, textured, texture;
  };
  struct OverlayTexture {
    GLuint id = 0;
    uint32_t version = 0;
    int width = 0, height = 0;
  };

  void check(const char* phase);
  void drawWorld(Engine& engine, int width, int height, float alpha);
  void drawSky();
  void drawMesh(Buffer& buffer, const MeshData& mesh);
  void drawOverlay(int width, int height, const DrawList2D& overlay, const TextureSet& textures);
  GLuint overlayTexture(TextureId id, const TextureSet& textures);

  Log& log_;
  SceneBatch batch_;
  GLuint world_ = 0, worldTextured_ = 0, sky_ = 0, overlay_ = 0;
  WorldUniforms wu_{}, tu_{};
  void useWorld(GLuint program, const WorldUniforms& u);
  GLint skyForward_ = -1, skyRight_ = -1, skyUp_ = -1, skyTan_ = -1, skySun_ = -1,
        skyHorizon_ = -1, skyZenith_ = -1, overlayScreen_ = -1, overlaySampler_ = -1;
  GLuint emptyVao_ = 0;
  Buffer terrain_, roads_, solid_, shadows_, blended_, textured_, overlayBuffer_;
  uint64_t groundUploaded_ = 0;
  GLuint white_ = 0, menuBackground_ = 0;
  std::vector<OverlayTexture> overlayTextures_;
  uint64_t overlaySerial_ = 0;  // the TextureSet they came from
  std::vector<OverlayVertex> overlayVertices_;
  struct Run {
    GLuint texture;
    GLint first;
    GLsizei count;
  };
  std::vector<Run> runs_;
  std::vector<TerrainMesh::Range> ranges_;
  int width_ = 0, height_ = 0;
  bool drawn_ = false;
  bool reportedMissingTexture_ = false;
  int reportedErrors_ = 0;
  Vec3 sun_ = normalized({-0.4f, 0.78f, -0.42f});
};

GlRenderer::~GlRenderer() {
  for (Buffer* b : {&terrain_, &roads_, &solid_, &shadows_, &blended_, &textured_, &overlayBuffer_})
    b->destroy();
  for (const OverlayTexture& t : overlayTextures_)
    if (t.id) glDeleteTextures(1, &t.id);
  if (white_) glDeleteTextures(1, &white_);
  if (menuBackground_) glDeleteTextures(1, &menuBackground_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  for (GLuint p : {world_, worldTextured_, sky_, overlay_})
    if (p) glDeleteProgram(p);
}

GLuint makeTexture(const Image& image, bool repeat) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

bool GlRenderer::init() {
  const bool desktop = epoxy_is_desktop_gl();
  const int version = epoxy_gl_version();
  if (desktop ? version < 33 : version < 30) {
    log_.error("renderer: needs OpenGL 3.3 or OpenGL ES 3.0, the context has " +
               std::to_string(version / 10) + "." + std::to_string(version % 10));
    return false;
  }
  const std::string header = desktop ? "#version 330 core\n" : "#version 300 es\nprecision highp float;\n";
  world_ = link(kWorldVertex, kWorldFragment, header, log_);
  worldTextured_ = link(kWorldVertex, kWorldFragment, header + "#define TEXTURED 1\n", log_);
  sky_ = link(kSkyVertex, kSkyFragment, header, log_);
  overlay_ = link(kOverlayVertex, kOverlayFragment, header, log_);
  if (!world_ || !worldTextured_ || !sky_ || !overlay_) return false;
  auto uniforms = [](GLuint p) {
    return WorldUniforms{glGetUniformLocation(p, "uViewProjection"), glGetUniformLocation(p, "uUvOffset"),
                         glGetUniformLocation(p, "uEye"),            glGetUniformLocation(p, "uSun"),
                         glGetUniformLocation(p, "uFogColor"),       glGetUniformLocation(p, "uFogDensity"),
                         -1,                                         glGetUniformLocation(p, "uTexture")};
  };
  wu_ = uniforms(world_);
  tu_ = uniforms(worldTextured_);
  skyForward_ = glGetUniformLocation(sky_, "uForward");
  skyRight_ = glGetUniformLocation(sky_, "uRight");
  skyUp_ = glGetUniformLocation(sky_, "uUp");
  skyTan_ = glGetUniformLocation(sky_, "uTan");
  skySun_ = glGetUniformLocation(sky_, "uSun");
  skyHorizon_ = glGetUniformLocation(sky_, "uHorizon");
  skyZenith_ = glGetUniformLocation(sky_, "uZenith");
  overlayScreen_ = glGetUniformLocation(overlay_, "uScreen");
  overlaySampler_ = glGetUniformLocation(overlay_, "uTexture");
  for (Buffer* b : {&terrain_, &roads_, &solid_, &shadows_, &blended_, &textured_})
    b->create(false);
  overlayBuffer_.create(true);
  glGenVertexArrays(1, &emptyVao_);
  Image white(1, 1);
  std::memset(white.rgba.data(), 255, 4);
  white_ = makeTexture(white, false);
  menuBackground_ = makeTexture(makeMenuBackground(512, 256), true);
  // A debug context reports errors as they happen; otherwise check() polls.
  GLint flags = 0;
  if (desktop && (version >= 43 || epoxy_has_gl_extension("GL_KHR_debug"))) {
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if (flags & GL_CONTEXT_FLAG_DEBUG_BIT) {
      glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
      glDebugMessageCallback(onDebugMessage, &log_);
    }
  }
  check("set-up");
  return true;
}

void GlRenderer::check(const char* phase) {
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    // Bounded: a broken driver must not flood the log every frame.
    if (reportedErrors_ < 20) {
      ++reportedErrors_;
      char code[16];
      std::snprintf(code, sizeof code, "0x%04x", e);
      log_.error(std::string("GL error ") + code + " in " + phase);
    }
  }
}

void GlRenderer::drawSky() {
  const CameraView& v = batch_.view();
  const float tanY = std::tan(v.fieldOfView * 3.14159265f / 360.0f);
  const float tanX = tanY * static_cast<float>(v.width) / static_cast<float>(v.height);
  Vec3 f = v.rotation.rotate({0, 0, 1}), r = v.rotation.rotate({1, 0, 0}),
       u = v.rotation.rotate({0, 1, 0});
  glUseProgram(sky_);
  glUniform3f(skyForward_, f.x, f.y, f.z);
  glUniform3f(skyRight_, r.x, r.y, r.z);
  glUniform3f(skyUp_, u.x, u.y, u.z);
  glUniform2f(skyTan_, tanX, tanY);
  glUniform3f(skySun_, sun_.x, sun_.y, sun_.z);
  glUniform3fv(skyHorizon_, 1, kHorizon);
  glUniform3fv(skyZenith_, 1, kZenith);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  check("sky");
}

void GlRenderer::drawMesh(Buffer& buffer, const MeshData& mesh) {
  if (mesh.indices.empty()) return;
  buffer.fill(mesh, GL_DYNAMIC_DRAW);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
}

void GlRenderer::useWorld(GLuint program, const WorldUniforms& u) {
  const CameraView& v = batch_.view();
  glUseProgram(program);
  glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, v.viewProjection.m);
  glUniform2f(u.uvOffset, 0, 0);
  glUniform3f(u.eye, v.eye.x, v.eye.y, v.eye.z);
  glUniform3f(u.sun, sun_.x, sun_.y, sun_.z);
  glUniform3fv(u.fogColor, 1, kHorizon);
  glUniform1f(u.fogDensity, batch_.fogDensity());
  if (u.texture >= 0) glUniform1i(u.texture, 0);
}

void GlRenderer::drawWorld(Engine& engine, int width, int height, float alpha) {
  batch_.build(engine, width, height, alpha);
  glClearColor(kHorizon[0], kHorizon[1], kHorizon[2], 1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!batch_.hasView()) return;
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  const CameraView& v = batch_.view();
  useWorld(world_, wu_);

  if (groundUploaded_ != batch_.groundVersion()) {
    groundUploaded_ = batch_.groundVersion();
    const TerrainMesh& t = batch_.terrain();
    terrain_.fill(t.vertices().data(), t.vertices().size() * sizeof(Vertex), t.indices().data(),
                  t.indices().size() * sizeof(uint32_t), GL_STATIC_DRAW);
    roads_.fill(batch_.roads(), GL_STATIC_DRAW);
    check("ground upload");
#if defined(__GLIBC__)
    // A new scene's ground has just replaced the old one: the old scene, its ground
    // and the driver's copies were freed in a heap that held both at once. Give those
    // pages back, or each load raises the resident memory to its highest mark.
    malloc_trim(0);
#endif
  }
  // Near to far roughly: the solid meshes (mostly close) first, so that the
  // terrain behind them fails the depth test early.
  drawMesh(solid_, batch_.solid());
  check("meshes");
  if (!batch_.terrain().empty()) {
    batch_.terrain().select(v, ranges_);
    glBindVertexArray(terrain_.vao);
    for (const TerrainMesh::Range& r : ranges_)
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(static_cast<size_t>(r.firstIndex) * 4));
    check("terrain");
  }
  if (!batch_.roads().indices.empty()) {
    // Pulled towards the camera so that the ribbon wins over the ground it lies on.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -4);
    glBindVertexArray(roads_.vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch_.roads().indices.size()),
                   GL_UNSIGNED_INT, nullptr);
    glDisable(GL_POLYGON_OFFSET_FILL);
    check("roads");
  }
  if (!batch_.texturedDraws().empty()) {
    useWorld(worldTextured_, tu_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, menuBackground_);
    textured_.fill(batch_.textured(), GL_DYNAMIC_DRAW);
    for (const SceneBatch::TexturedDraw& d : batch_.texturedDraws()) {
      glUniform2f(tu_.uvOffset, d.uvOffset.x, d.uvOffset.y);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(static_cast<size_t>(d.firstIndex) * 4));
    }
    check("textured meshes");
  }
  glDepthMask(GL_FALSE);
  drawSky();
  // Blended last, over what is solid, without hiding one another.
  useWorld(world_, wu_);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-2, -8);
  drawMesh(shadows_, batch_.shadows());
  glDisable(GL_POLYGON_OFFSET_FILL);
  drawMesh(blended_, batch_.blended());
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  check("blended meshes");
}

GLuint GlRenderer::overlayTexture(TextureId id, const TextureSet& textures) {
  if (id == 0) return white_;
  const Image* image = textures.image(id);
  if (!image || image->empty() ||
      image->rgba.size() < static_cast<size_t>(image->width) * image->height * 4) {
    if (!reportedMissingTexture_) {
      reportedMissingTexture_ = true;
      log_.error("renderer: overlay texture " + std::to_string(id) +
                 " is missing or empty; drawn plain");
    }
    return white_;
  }
  if (overlayTextures_.size() <= id) overlayTextures_.resize(id + 1);
  OverlayTexture& t = overlayTextures_[id];
  const uint32_t version = textures.version(id);
  if (t.id == 0 || t.version != version) {
    if (t.id && t.width == image->width && t.height == image->height) {
      // Redrawn in place (the minimap, a timer's text): new pixels, same storage.
      glBindTexture(GL_TEXTURE_2D, t.id);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width, image->height, GL_RGBA,
                      GL_UNSIGNED_BYTE, image->rgba.data());
    } else {
      if (t.id) glDeleteTextures(1, &t.id);
      t.id = makeTexture(*image, false);
      t.width = image->width, t.height = image->height;
    }
    t.version = version;
  }
  return t.id;
}

void GlRenderer::drawOverlay(int width, int height, const DrawList2D& overlay,
                             const TextureSet& textures) {
  if (overlay.quads.empty()) return;
  if (textures.serial() != overlaySerial_) {
    for (OverlayTexture& t : overlayTextures_)
      if (t.id) glDeleteTextures(1, &t.id);
    overlayTextures_.clear();
    overlaySerial_ = textures.serial();
  }
  overlayVertices_.clear();
  runs_.clear();
  for (const Quad2D& q : overlay.quads) {
    const GLuint texture = overlayTexture(q.texture, textures);
    const float cx = (q.x0 + q.x1) / 2, cy = (q.y0 + q.y1) / 2;
    const float a = q.rotation * 3.14159265f / 180.0f;
    const float cs = std::cos(a), sn = std::sin(a);
    // Clockwise on a screen whose y grows downwards.
    auto corner = [&](float x, float y, float u, float v) {
      const float dx = x - cx, dy = y - cy;
      return OverlayVertex{cx + dx * cs - dy * sn, cy + dx * sn + dy * cs, u, v,
                           toByte(q.color.r), toByte(q.color.g), toByte(q.color.b),
                           toByte(q.color.a)};
    };
    const OverlayVertex tl = corner(q.x0, q.y0, q.u0, q.v0), tr = corner(q.x1, q.y0, q.u1, q.v0),
                        br = corner(q.x1, q.y1, q.u1, q.v1), bl = corner(q.x0, q.y1, q.u0, q.v1);
    if (runs_.empty() || runs_.back().texture != texture)
      runs_.push_back({texture, static_cast<GLint>(overlayVertices_.size()), 0});
    overlayVertices_.insert(overlayVertices_.end(), {tl, bl, br, tl, br, tr});
    runs_.back().count += 6;
  }
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(overlay_);
  glUniform2f(overlayScreen_, static_cast<float>(width), static_cast<float>(height));
  glUniform1i(overlaySampler_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(overlayBuffer_.vao);
  glBindBuffer(GL_ARRAY_BUFFER, overlayBuffer_.vbo);
  Buffer::upload(GL_ARRAY_BUFFER, overlayVertices_.data(),
                 overlayVertices_.size() * sizeof(OverlayVertex), overlayBuffer_.vertexBytes,
                 GL_DYNAMIC_DRAW);
  for (const Run& r : runs_) {
    glBindTexture(GL_TEXTURE_2D, r.texture);
    glDrawArrays(GL_TRIANGLES, r.first, r.count);
  }
  glDisable(GL_BLEND);
  check("overlay");
}

void GlRenderer::drawFrame(Engine& engine, int width, int height, float alpha,
                           const DrawList2D& overlay, const TextureSet& textures) {
  if (width <= 0 || height <= 0) return;
  width_ = width;
  height_ = height;
  glViewport(0, 0, width, height);
  drawWorld(engine, width, height, alpha);
  drawOverlay(width, height, overlay, textures);
  glBindVertexArray(0);
  drawn_ = true;
}

bool GlRenderer::readFrame(Image& out) {
  if (!drawn_) return false;
  out = Image(width_, height_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  check("read-back");
  // GL's rows run bottom up.
  const size_t row = static_cast<size_t>(width_) * 4;
  std::vector<uint8_t> tmp(row);
  for (int y = 0; y < height_ / 2; ++y) {
    uint8_t* a = out.rgba.data() + static_cast<size_t>(y) * row;
    uint8_t* b = out.rgba.data() + static_cast<size_t>(height_ - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return true;
}

}  // namespace

std::unique_ptr<Renderer> createGlRenderer(Log& log) {
#if defined(__GLIBC__)
  // glibc raises its mmap threshold to the size of each large block freed, so after
  // the first scene change a new scene's terrain mesh and the driver's copies of it
  // (tens of MiB) come from the main heap instead, where each load leaves holes and
  // raises the top. A fixed threshold keeps them mapped, given back when freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  auto r = std::make_unique<GlRenderer>(log);
  if (!r->init()) return nullptr;
  return r;
}

}  // namespace engine
