// The OpenGL backend: GL 3.3 core, and GLES 3 where the context is one (the shaders
// are written for both; only the version line differs). Everything it draws comes
// from a FrameView; meshes, ground and pictures live on the GPU from their first frame.
#include "engine/render/gl/gl_renderer.h"

#include <epoxy/gl.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5_webgl.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/gl/gl_edge_smoothing.h"
#include "engine/render/gl/gl_ground_detail.h"
#include "engine/render/gl/gl_multisample.h"
#include "engine/render/gl/gl_objects.h"
#include "engine/render/gl/gl_program.h"
#include "engine/render/gl/gl_shadow_map.h"
#include "engine/render/mesh_library.h"
#include "engine/render/road_mesh.h"
#include "engine/render/terrain_mesh.h"

namespace engine {

namespace {

// The sky's colour in a direction, shared by the sky and the fog, so that fogged
// ground far away meets the sky at the horizon without a seam.
const char* kSkyColor = R"(
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uSun;
vec3 skyColor(vec3 dir) {
  float h = dir.y;
  vec3 c = mix(uHorizon, uZenith, sqrt(clamp(h, 0.0, 1.0)));
  c = mix(c, vec3(0.55, 0.62, 0.66), clamp(-h * 3.0, 0.0, 1.0));
  float s = max(dot(dir, uSun), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
  return c + vec3(1.0, 0.92, 0.75) * (s8 * s4 * 0.18);
}
)";

// What an instanced vertex shader reads of its copy: the world matrix and the body
// paint (see pointInstanceAttributes).
const char* kInstanceInputs = R"(
layout(location = 5) in vec4 iModel0;
layout(location = 6) in vec4 iModel1;
layout(location = 7) in vec4 iModel2;
layout(location = 8) in vec4 iModel3;
layout(location = 9) in vec4 iPaint;
mat4 instanceModel() { return mat4(iModel0, iModel1, iModel2, iModel3); }
)";

// Light and fog per vertex: llvmpipe's cost is in the fragments, and the terrain's
// 4 m cells and the flat faces of the props light the same either way. Only what
// must be sharp is per fragment: the shadow map's test, the ground's grain and the
// water's ripple. Instanced meshes carry their world matrix and body paint per
// instance; a vertex's shading above 3.5 marks it as painted. The terrain keeps how
// rough its ground is (rock rough, sand fine) in its colour's alpha. What needs
// nothing per fragment (a copy beyond the sun's map; on "low" every copy) is finished
// per vertex: one colour to interpolate instead of four, which llvmpipe sets up for
// every triangle, and far scenery is thousands of small ones. Where the fog is thin
// next to what is per fragment (the copies in the sun's map, the roads, the detailed
// ground), it is applied per vertex, to the light the shadows may take away as well.
// What is per fragment travels in as few varyings as it fits in: each costs llvmpipe
// per triangle and per fragment.
const char* kWorldVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in float aShading;
uniform mat4 uViewProjection;
uniform vec2 uUvOffset;
uniform vec3 uEye;
uniform float uFogDensity;
#ifdef SHADOWS
uniform mat4 uShadowMatrix;
uniform float uShadowTexel;
out vec4 vShadow;  // w: how much of the map's shadow shows (it fades out at its edge)
#endif
#ifdef GRAIN
out vec3 vGrain;  // z: its strength
#endif
#ifdef WATER
out vec3 vWorld;
out float vWater;
#endif
#ifdef TEXTURED
out vec2 vUv;
#endif
out vec4 vColor;
#ifndef FOLDED
out vec3 vSunlight;
#ifndef FOG_PER_VERTEX
out vec4 vFog;
#endif
#endif
void main() {
  float shading = aShading;
  vec4 color = aColor;
#ifdef INSTANCED
  mat4 model = instanceModel();
  vec3 pos = (model * vec4(aPos, 1.0)).xyz;
  vec3 normal = mat3(model) * aNormal;
  if (shading > 3.5) {
    shading -= 4.0;
    color = iPaint;
  }
#else
  vec3 pos = aPos;
  vec3 normal = aNormal;
#endif
  gl_Position = uViewProjection * vec4(pos, 1.0);
  vec3 n = normalize(normal);
  bool water = shading > 2.5 && shading < 3.5;
  vec3 ambient = vec3(1.0);
  vec3 sunlight = vec3(0.0);
  if (shading < 0.5 || water) {
    ambient = mix(vec3(0.28, 0.26, 0.25), vec3(0.46, 0.5, 0.58), 0.5 + 0.5 * n.y);
    sunlight = vec3(1.0, 0.95, 0.86) * (max(dot(n, uSun), 0.0) * 0.68);
  }
  vec4 lit = vec4(color.rgb * ambient, color.a);
  vec3 sunlit = color.rgb * sunlight;
  vec3 toVertex = pos - uEye;
  float dist = length(toVertex);
  float d = dist * uFogDensity;
  float fog = 1.0 - exp(-d * d);
  if (shading > 1.5 && shading < 2.5) fog *= 0.2;
  vec4 fogged = vec4(skyColor(toVertex / max(dist, 0.001)), clamp(fog, 0.0, 1.0));
#ifdef SHADOWS
  // Pushed out along the normal by a texel or two: lit faces never shadow themselves.
  vec4 s = uShadowMatrix * vec4(pos + n * uShadowTexel * 1.5, 1.0);
  vec2 edge = abs(s.xy - 0.5) * 2.0;
  vShadow = vec4(s.xyz, clamp((1.0 - max(edge.x, edge.y)) * 8.0, 0.0, 1.0));
#endif
#ifdef GRAIN
  vGrain = vec3(pos.xz * 0.3, (0.2 + 0.7 * color.a) * (1.0 - smoothstep(30.0, GRAIN_FARTHEST, dist)));
#endif
#ifdef TERRAIN
  lit.a = 1.0;
#endif
#ifdef FOLDED
  vColor = vec4(mix(lit.rgb + sunlit, fogged.rgb, fogged.a), lit.a);
#elif defined(FOG_PER_VERTEX)
  vColor = vec4(mix(lit.rgb, fogged.rgb, fogged.a), lit.a);
  vSunlight = sunlit * (1.0 - fogged.a);
#else
  vColor = lit;
  vSunlight = sunlit;
  vFog = fogged;
#endif
#ifdef WATER
  vWorld = pos;
  vWater = water ? 1.0 : 0.0;
#endif
#ifdef TEXTURED
  vUv = aUv + uUvOffset;
#endif
}
)";

const char* kWorldFragment = R"(
in vec4 vColor;
#ifdef FOLDED
out vec4 fragColor;
void main() { fragColor = vColor; }
#else
in vec3 vSunlight;
#ifndef FOG_PER_VERTEX
in vec4 vFog;
#endif
#ifdef SHADOWS
in vec4 vShadow;
uniform highp sampler2DShadow uShadowMap;
#endif
#ifdef GRAIN
in vec3 vGrain;
uniform sampler2D uGrain;
#endif
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTexture;
#endif
#ifdef WATER
in vec3 vWorld;
in float vWater;
uniform vec3 uEye;
uniform float uTime;
#endif
out vec4 fragColor;
void main() {
  vec3 sunlight = vSunlight;
#ifdef SHADOWS
  // Outside the map (GLES 3.0 has no border colour) the fade is 0: lit.
  float lit = texture(uShadowMap, vec3(vShadow.xy, min(vShadow.z, 1.0)));
  sunlight *= mix(1.0, lit, vShadow.w);
#endif
  vec4 base = vec4(vColor.rgb + sunlight, vColor.a);
#ifdef GRAIN
  // Each octave fades out as a pixel's footprint (r, in coarse cells) grows from
  // GRAIN_FADE_FROM to GRAIN_FADE_TO of its cells, before it could glitter: about
  // where a mipmap would have blurred it away.
  vec2 octaves = texture(uGrain, vGrain.xy).rg - 0.5;
  float r = max(length(dFdx(vGrain.xy)), length(dFdy(vGrain.xy))) * GRAIN_COARSE_CELLS;
  vec2 fade = vec2(1.0) - smoothstep(vec2(GRAIN_FADE_FROM), vec2(GRAIN_FADE_TO),
                                     vec2(r, GRAIN_FINE_PER_COARSE * r));
  float grain = dot(octaves * fade, vec2(0.6, 0.4));
  base.rgb *= 1.0 + grain * vGrain.z;
#endif
#ifdef TEXTURED
  base *= texture(uTexture, vUv);
#endif
#ifdef WATER
  if (vWater > 0.5) {
    // Two crossing swells on each axis tilt the surface; the sky shows in it more
    // the flatter it is seen, and the sun glints.
    vec2 p = vWorld.xz;
    float t = uTime;
    vec2 slope = vec2(cos(p.x * 0.9 + t * 1.3) * 0.6 + cos(dot(p, vec2(0.5, 0.8)) * 1.7 + t * 1.9) * 0.4,
                      cos(p.y * 1.1 - t * 1.1) * 0.6 + cos(dot(p, vec2(-0.7, 0.6)) * 1.5 + t * 1.6) * 0.4);
    vec3 n = normalize(vec3(slope.x * -0.09, 1.0, slope.y * -0.09));
    vec3 v = normalize(uEye - vWorld);
    float f = 1.0 - max(dot(n, v), 0.0);
    float f2 = f * f;
    float fresnel = 0.04 + 0.96 * f2 * f2 * f;
    vec3 r = reflect(-v, n);
    float glint = pow(max(dot(r, uSun), 0.0), 64.0);
    base.rgb = mix(base.rgb, skyColor(r), fresnel * 0.8) + vec3(1.0, 0.95, 0.85) * (glint * 0.6);
    base.a = mix(base.a * 0.85, 1.0, fresnel);
  }
#endif
#ifdef FOG_PER_VERTEX
  fragColor = base;
#else
  fragColor = vec4(mix(base.rgb, vFog.rgb, vFog.a), base.a);
#endif
}
#endif
)";

// The sun's view for the depth map: only where the solid copies are.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uLightViewProjection;
void main() {
  gl_Position = uLightViewProjection * (instanceModel() * vec4(aPos, 1.0));
}
)";

const char* kDepthFragment = R"(
void main() {}
)";

// Drawn after the solid world at the far plane, so only the pixels that nothing
// covers pay for it, and only over the part of the screen the ground cannot be sure
// to hide (llvmpipe runs the program on every block it is given, covered or not).
// The view direction is linear across the screen.
const char* kSkyVertex = R"(
uniform vec3 uForward;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec2 uTan;
uniform vec2 uCorners[5];
out vec3 vDir;
void main() {
  vec2 p = uCorners[gl_VertexID];
  vDir = uForward + uRight * p.x * uTan.x + uUp * p.y * uTan.y;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec3 vDir;
out vec4 fragColor;
void main() {
  vec3 dir = normalize(vDir);
  float s = max(dot(dir, uSun), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8;
  float s256 = s16 * s16;
  s256 *= s256;
  fragColor = vec4(skyColor(dir) + vec3(1.0, 0.92, 0.75) * (s256 * 0.9), 1.0);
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

// What each drawn copy of a mesh sends per frame: its world matrix and body paint.
struct GpuInstance {
  float model[16];
  uint8_t paint[4];
};
static_assert(sizeof(GpuInstance) == 68);
// The sky's corners go to GL as packed pairs of floats.
static_assert(sizeof(Vec2) == 2 * sizeof(float));

constexpr float kHorizon[3] = {0.74f, 0.84f, 0.94f};
constexpr float kZenith[3] = {0.24f, 0.47f, 0.84f};
// Painted vertices carry this much more shading (see the world vertex shader).
constexpr float kPaintedShading = 4;
#ifdef NDEBUG
constexpr bool kCheckEveryFrame = false;
#else
constexpr bool kCheckEveryFrame = true;
#endif

const void* at(size_t offset) { return reinterpret_cast<const void*>(offset); }

#ifdef __EMSCRIPTEN__
constexpr bool kBrowser = true;
#else
constexpr bool kBrowser = false;
#endif

// What draws: a browser's GL_RENDERER says only "WebKit WebGL"; its debug extension,
// where the browser offers it, names the device behind.
std::string rendererName() {
#ifdef __EMSCRIPTEN__
  constexpr GLenum kUnmaskedRenderer = 0x9246;  // UNMASKED_RENDERER_WEBGL
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_get_current_context();
  if (context && emscripten_webgl_enable_extension(context, "WEBGL_debug_renderer_info")) {
    const char* unmasked = reinterpret_cast<const char*>(glGetString(kUnmaskedRenderer));
    if (unmasked) return unmasked;
  }
#endif
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return renderer ? renderer : "";
}

// The world vertex layout, on the array buffer bound now.
void setWorldAttributes() {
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

// The instance layout from `first` on, on the array buffer bound now (GLES 3 has no
// base instance, so each group of copies points the attributes at its own first).
void pointInstanceAttributes(size_t first) {
  const GLsizei stride = sizeof(GpuInstance);
  const size_t base = first * sizeof(GpuInstance);
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(5 + c, 4, GL_FLOAT, GL_FALSE, stride, at(base + c * 16));
  glVertexAttribPointer(9, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        at(base + offsetof(GpuInstance, paint)));
}

void upload(GLenum target, const void* data, size_t bytes, size_t& capacity) {
  if (bytes == 0) return;
  if (bytes > capacity) {
    capacity = bytes + bytes / 2;
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Geometry made once (a scene's terrain or roads, the mesh library): its arrays and
// buffers go together.
struct StaticGeometry {
  GlVertexArray vao;
  GlBuffer vertices, indices;

  static StaticGeometry make(const std::vector<Vertex>& v, const std::vector<uint32_t>& i) {
    StaticGeometry g;
    if (i.empty()) return g;
    g.vao = GlVertexArray::create();
    g.vertices = GlBuffer::create();
    g.indices = GlBuffer::create();
    glBindVertexArray(g.vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, g.vertices.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices.id());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(i.size() * sizeof(uint32_t)),
                 i.data(), GL_STATIC_DRAW);
    setWorldAttributes();
    glBindVertexArray(0);
    return g;
  }
};

// Geometry shaped anew each frame (shadows, particles, the 2D layer): grows, never
// shrinks, so a frame like the last allocates nothing.
struct StreamGeometry {
  GlVertexArray vao;
  GlBuffer vertices, indices;
  size_t vertexBytes = 0, indexBytes = 0;

  void create(bool overlay) {
    vao = GlVertexArray::create();
    vertices = GlBuffer::create();
    indices = GlBuffer::create();
    glBindVertexArray(vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, vertices.id());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.id());
    if (overlay) {
      const GLsizei stride = sizeof(OverlayVertex);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, at(0));
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(8));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(16));
    } else {
      setWorldAttributes();
    }
    glBindVertexArray(0);
  }
  // Binds the array and fills it (the element buffer is part of the array's state).
  void fill(const MeshData& m) {
    glBindVertexArray(vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, vertices.id());
    upload(GL_ARRAY_BUFFER, m.vertices.data(), m.vertices.size() * sizeof(Vertex), vertexBytes);
    upload(GL_ELEMENT_ARRAY_BUFFER, m.indices.data(), m.indices.size() * sizeof(uint32_t),
           indexBytes);
  }
  void draw(const MeshData& m, RenderStats& stats) {
    if (m.indices.empty()) return;
    fill(m);
    ++stats.drawCalls;
    stats.triangles += m.indices.size() / 3;
    stats.uploadedBytes += m.vertices.size() * sizeof(Vertex) + m.indices.size() * sizeof(uint32_t);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m.indices.size()), GL_UNSIGNED_INT, nullptr);
  }
};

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

GlTexture makeTexture(const Image& image, bool repeat) {
  GlTexture t = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D, t.id());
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

// The world's programs, by what they draw: [0] without the sun's shadows, [1] with.
struct WorldUniforms {
  GLint viewProjection, uvOffset, eye, sun, fogDensity, horizon, zenith, texture, shadowMatrix,
      shadowTexel, shadowMap, grain, time;
};
struct WorldProgram {
  GlProgram program;
  WorldUniforms u{};
  explicit operator bool() const { return static_cast<bool>(program); }
};

// Texture units: the material's picture, the sun's depth map, the ground's grain.
constexpr GLint kUnitTexture = 0, kUnitShadow = 1, kUnitGrain = 2;
// The depth map's side and the half width of the ground it covers: 8.8 cm texels
// over the 90 m in front of the camera (2048 texels cost llvmpipe 4 ms more a frame
// on two cores, mostly in clearing them).
constexpr int kShadowMapSize = 1024;
constexpr float kShadowHalfSize = 45;
constexpr int kMultisamples = 4;
constexpr int kGrainSize = 256;
// Beyond this the ground's grain has faded out (m).
constexpr float kGrainFarthest = 110;
// A grain octave fades out as a pixel's footprint grows from the first to the second
// of these (in the octave's cells).
constexpr float kGrainFade[2] = {0.5f, 2.2f};

// With nothing to add per fragment (no shadow, grain, picture or ripple) the vertex
// hands over the finished, fogged colour: one value to interpolate instead of three,
// and a fragment that only writes it.
const char* kFolded = R"(
#if !defined(SHADOWS) && !defined(GRAIN) && !defined(WATER) && !defined(TEXTURED)
#define FOLDED 1
#endif
)";

WorldProgram makeWorldProgram(const std::string& header, const char* defines, Log& log) {
  const std::string vertex = std::string(kFolded) + "#define GRAIN_FARTHEST " +
                             std::to_string(kGrainFarthest) + "\n#ifdef INSTANCED\n" +
                             kInstanceInputs + "#endif\n" + kSkyColor + kWorldVertex;
  // The grain's cells across the texture, and fine cells to a coarse one, as the
  // texture was made.
  const float coarseCells = static_cast<float>(kGrainSize / kGrainCellTexels[0]);
  const float finePerCoarse = static_cast<float>(kGrainCellTexels[0] / kGrainCellTexels[1]);
  const std::string fragment =
      std::string(kFolded) + "#define GRAIN_FADE_FROM " + std::to_string(kGrainFade[0]) +
      "\n#define GRAIN_FADE_TO " + std::to_string(kGrainFade[1]) + "\n#define GRAIN_COARSE_CELLS " +
      std::to_string(coarseCells) + "\n#define GRAIN_FINE_PER_COARSE " +
      std::to_string(finePerCoarse) + "\n" + kSkyColor + kWorldFragment;
  WorldProgram w;
  w.program = linkProgram(vertex.c_str(), fragment.c_str(), header + defines, log);
  if (!w.program) return w;
  const GLuint p = w.program.id();
  auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
  w.u = {at("uViewProjection"), at("uUvOffset"),    at("uEye"),        at("uSun"),
         at("uFogDensity"),     at("uHorizon"),     at("uZenith"),     at("uTexture"),
         at("uShadowMatrix"),   at("uShadowTexel"), at("uShadowMap"),  at("uGrain"),
         at("uTime")};
  return w;
}

class GlRenderer final : public Renderer {
 public:
  GlRenderer(Log& log, GlRendererOptions options) : log_(log), options_(options) {}
  bool init();

  void drawFrame(const FrameView& view) override;
  bool readFrame(Image& out) override;
  RenderStats lastFrameStats() const override { return stats_; }
  void setAntialiasing(bool on) override { antialiasing_ = on; }
  bool antialiasingIsCheap() const override { return smoothingCheap_; }
  bool highGraphicsIsFast() const override { return highFast_; }

 private:
  struct OverlayTexture {
    GlTexture texture;
    uint32_t version = 0;
    int width = 0, height = 0;
  };
  struct MeshRange {
    uint32_t firstIndex = 0, indexCount = 0;
    bool ripples = false;  // has water's vertices
  };
  // A part's bounding sphere, to find the copies whose shadows reach the map.
  struct MeshSphere {
    Vec3 center{};
    float radius = 0;
  };
  // Copies of one mesh drawn with one call, nearest first; `shaded` ones with the
  // sun's shadows, the rest (wholly beside the depth map) without.
  struct Group {
    DrawPass pass;
    bool shaded;
    MeshRange range;
    uint32_t firstInstance, count;
    const DrawInstance* first;
    float nearest;  // m from the eye
  };
  // A copy's bounding sphere in the world this frame.
  struct Bounds {
    Vec3 center;
    float radius;
  };

  void check(const char* phase);
  void loadMeshes(const MeshLibrary& library);
  void loadGround(const GroundView& ground);
  void prepareInstances(const FrameView& view, bool shadows);
  void drawGroups(const std::vector<Group>& groups, DrawPass pass, bool shaded, const FrameView& view);
  void drawShadowMap(const FrameView& view);
  void drawWorld(const FrameView& view, bool shadows);
  void handOver();
  void drawTerrain(const FrameView& view, bool shadows, bool detailed);
  void drawSky(const CameraView& v);
  void useWorld(const WorldProgram& program, const FrameView& view);
  void drawOverlay(const FrameView& view);
  void uploadOverlayTextures(const FrameView& view);
  GLuint overlayTexture(TextureId id, const TextureSet& textures);

  Log& log_;
  GlRendererOptions options_;
  bool gles_ = false;
  bool antialiasing_ = false;  // the settings' default
  WorldProgram solid_[2], terrainProgram_[2], roadProgram_[2], textured_, blended_, water_, stream_;
  GlProgram sky_, overlay_, depth_;
  GLint skyForward_ = -1, skyRight_ = -1, skyUp_ = -1, skyTan_ = -1, skyCorners_ = -1, skySun_ = -1,
        skyHorizon_ = -1, skyZenith_ = -1, overlayScreen_ = -1, overlaySampler_ = -1,
        depthLight_ = -1;
  GlVertexArray emptyVao_;
  // The library's meshes, all in one pair of buffers, and this frame's copies of them.
  const MeshLibrary* meshesOf_ = nullptr;
  GlVertexArray meshVao_;
  GlBuffer meshVertices_, meshIndices_, instanceBuffer_;
  size_t instanceBytes_ = 0;
  std::vector<MeshRange> meshRanges_;  // by mesh * 2 + part
  std::vector<MeshSphere> meshSpheres_;
  std::vector<uint64_t> order_;
  std::vector<Bounds> bounds_;  // by the view's instance
  std::vector<GpuInstance> instances_;
  std::vector<uint32_t> instanceOf_;  // each drawn copy's instance in the view
  std::vector<Group> groups_, casters_;
  // The sun's depth map and what it covers this frame.
  GlShadowMap shadowMap_;
  ShadowBox shadowBox_;
  GlMultisampleTarget multisample_;
  GlEdgeSmoothing edgeSmoothing_;
  // A rasteriser on the CPU shades every sample: it smooths by a pass over the picture.
  bool softwareRasteriser_ = false;
  bool handOverInParts_ = false;  // see handOver()
  bool smoothingCheap_ = false;
  bool highFast_ = true;
  GlTexture grain_;
  // The scene's ground, made when its version changes.
  uint64_t groundVersion_ = 0;
  StaticGeometry terrain_, roads_;
  const TerrainMesh* terrainMesh_ = nullptr;
  const RoadMesh* roadMesh_ = nullptr;
  std::vector<TerrainMesh::Pick> terrainPicks_;
  std::vector<RoadMesh::Range> roadRanges_;
  StreamGeometry shadows_, particles_, overlayBuffer_;
  GlTexture white_;
  GlTexture materialTextures_[2];  // by TextureKind
  std::vector<OverlayTexture> overlayTextures_;
  uint64_t overlaySerial_ = 0;  // the TextureSet they came from
  std::vector<OverlayVertex> overlayVertices_;
  struct Run {
    GLuint texture;
    GLint first;
    GLsizei count;
  };
  std::vector<Run> runs_;
  int width_ = 0, height_ = 0;
  RenderStats stats_;
  bool drawn_ = false;
  bool reportedMissingTexture_ = false;
  int reportedErrors_ = 0;
  Vec3 sun_ = normalized({-0.4f, 0.78f, -0.42f});
};

bool GlRenderer::init() {
  const bool desktop = epoxy_is_desktop_gl();
  const int version = epoxy_gl_version();
  if (desktop ? version < 33 : version < 30) {
    log_.error("renderer: needs OpenGL 3.3 or OpenGL ES 3.0, the context has " +
               std::to_string(version / 10) + "." + std::to_string(version % 10));
    return false;
  }
  gles_ = !desktop;
  // GLES gives shadow samplers no default precision.
  const std::string header =
      desktop ? "#version 330 core\n"
              : "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n";
  for (int s = 0; s < 2; ++s) {
    const std::string shadows = s ? "#define SHADOWS 1\n" : "";
    solid_[s] = makeWorldProgram(
        header,
        (shadows + "#define INSTANCED 1\n" + (s ? "#define FOG_PER_VERTEX 1\n" : "")).c_str(),
        log_);
    // The grain goes with the shadows: "low" draws neither (a texture read on every
    // pixel of ground is a fifth of a slow machine's frame). The fog is per vertex:
    // where the grain shows (within 110 m) the fog is a few percent at most.
    terrainProgram_[s] = makeWorldProgram(
        header,
        (shadows + "#define TERRAIN 1\n" + (s ? "#define GRAIN 1\n#define FOG_PER_VERTEX 1\n" : ""))
            .c_str(),
        log_);
    roadProgram_[s] =
        makeWorldProgram(header, (shadows + (s ? "#define FOG_PER_VERTEX 1\n" : "")).c_str(), log_);
  }
  textured_ = makeWorldProgram(header, "#define INSTANCED 1\n#define TEXTURED 1\n", log_);
  blended_ = makeWorldProgram(header, "#define INSTANCED 1\n", log_);
  water_ = makeWorldProgram(header, "#define INSTANCED 1\n#define WATER 1\n", log_);
  stream_ = makeWorldProgram(header, "", log_);
  sky_ = linkProgram(kSkyVertex, (std::string(kSkyColor) + kSkyFragment).c_str(), header, log_);
  overlay_ = linkProgram(kOverlayVertex, kOverlayFragment, header, log_);
  depth_ = linkProgram((std::string(kInstanceInputs) + kDepthVertex).c_str(), kDepthFragment, header, log_);
  for (const WorldProgram* w :
       {&solid_[0], &solid_[1], &terrainProgram_[0], &terrainProgram_[1], &roadProgram_[0],
        &roadProgram_[1], &textured_, &blended_, &water_, &stream_})
    if (!*w) return false;
  if (!sky_ || !overlay_ || !depth_) return false;
  const GLuint sky = sky_.id();
  skyForward_ = glGetUniformLocation(sky, "uForward");
  skyRight_ = glGetUniformLocation(sky, "uRight");
  skyUp_ = glGetUniformLocation(sky, "uUp");
  skyTan_ = glGetUniformLocation(sky, "uTan");
  skyCorners_ = glGetUniformLocation(sky, "uCorners");
  skySun_ = glGetUniformLocation(sky, "uSun");
  skyHorizon_ = glGetUniformLocation(sky, "uHorizon");
  skyZenith_ = glGetUniformLocation(sky, "uZenith");
  overlayScreen_ = glGetUniformLocation(overlay_.id(), "uScreen");
  overlaySampler_ = glGetUniformLocation(overlay_.id(), "uTexture");
  depthLight_ = glGetUniformLocation(depth_.id(), "uLightViewProjection");
  shadows_.create(false);
  particles_.create(false);
  overlayBuffer_.create(true);
  emptyVao_ = GlVertexArray::create();
  Image white(1, 1);
  std::memset(white.rgba.data(), 255, 4);
  white_ = makeTexture(white, false);
  materialTextures_[static_cast<int>(TextureKind::MenuBackground)] =
      makeTexture(makeMenuBackground(1024, 512), true);
  grain_ = makeGroundGrainTexture(kGrainSize);
  edgeSmoothing_.init(header, log_);
  const std::string name = rendererName();
  for (const char* software : {"llvmpipe", "softpipe", "SwiftShader"})
    if (name.find(software) != std::string::npos) softwareRasteriser_ = true;
  // A browser need not say what draws behind its WebGL, so only a desktop GPU is known
  // cheap.
  smoothingCheap_ = desktop && !softwareRasteriser_;
  // A browser on a CPU rasteriser draws "high" at a third of the frame rate "low" keeps
  // (its WebGL runs through one more layer than the desktop's GL and copies each frame
  // once more for the page).
  highFast_ = !(kBrowser && softwareRasteriser_);
  handOverInParts_ = options_.flushWhileDrawing && softwareRasteriser_;
  shadowMap_.create(kShadowMapSize, log_);
  // A debug context reports errors as they happen; otherwise check() polls at loads.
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

void GlRenderer::loadMeshes(const MeshLibrary& library) {
  meshesOf_ = &library;
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  meshRanges_.assign(library.meshCount() * 2, {});
  meshSpheres_.assign(library.meshCount() * 2, {});
  for (size_t m = 0; m < library.meshCount(); ++m) {
    const ProceduralMesh& mesh = library.mesh(static_cast<int>(m));
    for (int part = 0; part < 2; ++part) {
      const MeshData& d = part == 0 ? mesh.body : mesh.wheel;
      const uint32_t base = static_cast<uint32_t>(vertices.size());
      if (!d.vertices.empty()) {
        Vec3 lo{d.vertices[0].px, d.vertices[0].py, d.vertices[0].pz}, hi = lo;
        for (const Vertex& v : d.vertices) {
          lo = {std::min(lo.x, v.px), std::min(lo.y, v.py), std::min(lo.z, v.pz)};
          hi = {std::max(hi.x, v.px), std::max(hi.y, v.py), std::max(hi.z, v.pz)};
        }
        meshSpheres_[m * 2 + static_cast<size_t>(part)] = {(lo + hi) * 0.5f, (hi - lo).length() * 0.5f};
      }
      const bool ripples = std::any_of(d.vertices.begin(), d.vertices.end(), [](const Vertex& v) {
        return v.shading == static_cast<float>(Shading::Water);
      });
      meshRanges_[m * 2 + static_cast<size_t>(part)] = {
          static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(d.indices.size()), ripples};
      for (size_t k = 0; k < d.vertices.size(); ++k) {
        Vertex v = d.vertices[k];
        if (k < d.paint.size() && d.paint[k]) v.shading += kPaintedShading;
        vertices.push_back(v);
      }
      for (uint32_t i : d.indices) indices.push_back(base + i);
    }
  }
  meshVao_ = GlVertexArray::create();
  meshVertices_ = GlBuffer::create();
  meshIndices_ = GlBuffer::create();
  instanceBuffer_ = GlBuffer::create();
  instanceBytes_ = 0;
  glBindVertexArray(meshVao_.id());
  glBindBuffer(GL_ARRAY_BUFFER, meshVertices_.id());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
               vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIndices_.id());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
               indices.data(), GL_STATIC_DRAW);
  setWorldAttributes();
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_.id());
  for (GLuint a = 5; a <= 9; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  pointInstanceAttributes(0);
  glBindVertexArray(0);
  check("mesh upload");
}

void GlRenderer::loadGround(const GroundView& ground) {
  groundVersion_ = ground.version;
  terrainMesh_ = ground.terrain && !ground.terrain->empty() ? ground.terrain : nullptr;
  roadMesh_ = ground.roads && !ground.roads->empty() ? ground.roads : nullptr;
  terrain_ = terrainMesh_ ? StaticGeometry::make(terrainMesh_->vertices(), terrainMesh_->indices())
                          : StaticGeometry{};
  roads_ = roadMesh_ ? StaticGeometry::make(roadMesh_->vertices(), roadMesh_->indices())
                     : StaticGeometry{};
  check("ground upload");
}

void GlRenderer::prepareInstances(const FrameView& view, bool shadows) {
  // Solid copies of one mesh together (one call each), shaded ones first, each group
  // nearest first so that llvmpipe's early depth test turns away what they hide; the
  // rest in the view's order. Key: pass, unshaded, mesh, distance, index.
  constexpr int kIndexBits = 20, kDistanceBits = 20, kMeshBits = 21;
  constexpr uint64_t kMaxInstances = uint64_t{1} << kIndexBits;
  constexpr float kDistanceSteps = 64;  // per m
  const std::vector<DrawInstance>& all = view.instances;
  const Vec3 eye = view.camera.eye;
  order_.clear();
  bounds_.resize(all.size());
  for (size_t i = 0; i < all.size() && i < kMaxInstances; ++i) {
    const DrawInstance& d = all[i];
    const size_t slot = static_cast<size_t>(d.mesh.mesh) * 2 + static_cast<size_t>(d.mesh.part);
    if (d.mesh.mesh < 0 || slot >= meshRanges_.size()) continue;
    uint64_t key = static_cast<uint64_t>(d.pass) << 62 | i;
    if (d.pass == DrawPass::Solid) {
      const MeshSphere& sphere = meshSpheres_[slot];
      const float* m = d.world.m;
      const Vec3 c = sphere.center;
      const Vec3 center = {m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12],
                           m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13],
                           m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14]};
      const float scale = std::max({Vec3{m[0], m[1], m[2]}.length(), Vec3{m[4], m[5], m[6]}.length(),
                                    Vec3{m[8], m[9], m[10]}.length()});
      bounds_[i] = {center, sphere.radius * scale};
      const bool shaded = shadows && shadowBox_.receives(center, bounds_[i].radius);
      const float distance = std::max((center - eye).length() - bounds_[i].radius, 0.0f);
      const uint64_t steps = static_cast<uint64_t>(
          std::min(distance * kDistanceSteps, static_cast<float>((1u << kDistanceBits) - 1)));
      key |= static_cast<uint64_t>(shaded ? 0 : 1) << 61 |
             static_cast<uint64_t>(slot & ((uint64_t{1} << kMeshBits) - 1)) << (kIndexBits + kDistanceBits) |
             steps << kIndexBits;
    }
    order_.push_back(key);
  }
  std::sort(order_.begin(), order_.end());
  instances_.clear();
  instanceOf_.clear();
  groups_.clear();
  for (uint64_t key : order_) {
    const size_t i = key & (kMaxInstances - 1);
    const DrawInstance& d = all[i];
    const size_t slot = static_cast<size_t>(d.mesh.mesh) * 2 + static_cast<size_t>(d.mesh.part);
    const bool shaded = d.pass != DrawPass::Solid || !(key >> 61 & 1);
    GpuInstance g;
    std::memcpy(g.model, d.world.m, sizeof g.model);
    g.paint[0] = toByte(d.paint.r), g.paint[1] = toByte(d.paint.g);
    g.paint[2] = toByte(d.paint.b), g.paint[3] = toByte(d.paint.a);
    const uint32_t index = static_cast<uint32_t>(instances_.size());
    instances_.push_back(g);
    instanceOf_.push_back(static_cast<uint32_t>(i));
    if (!groups_.empty() && d.pass != DrawPass::Textured && groups_.back().pass == d.pass &&
        groups_.back().shaded == shaded && groups_.back().first->mesh == d.mesh) {
      ++groups_.back().count;
      continue;
    }
    const float nearest = static_cast<float>(key >> kIndexBits & ((1u << kDistanceBits) - 1)) / kDistanceSteps;
    groups_.push_back({d.pass, shaded, meshRanges_[slot], index, 1, &d, nearest});
  }
  // The solid groups nearest first too; the others keep the view's order.
  std::sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) {
    if (a.pass != b.pass) return a.pass < b.pass;
    if (a.pass != DrawPass::Solid) return a.firstInstance < b.firstInstance;
    if (a.shaded != b.shaded) return a.shaded;
    return a.nearest < b.nearest || (a.nearest == b.nearest && a.firstInstance < b.firstInstance);
  });
  // The solid copies whose shadow can fall in the map, again, after the rest: the
  // depth pass draws only those.
  casters_.clear();
  if (shadows) {
    const size_t drawn = instances_.size();
    for (const Group& g : groups_) {
      if (g.pass != DrawPass::Solid || !g.shaded) continue;
      const DrawInstance* copies = g.first;
      for (uint32_t k = 0; k < g.count; ++k) {
        const uint32_t at = g.firstInstance + k;
        const Bounds& b = bounds_[instanceOf_[at]];
        if (!shadowBox_.reaches(b.center, b.radius)) continue;
        const uint32_t index = static_cast<uint32_t>(instances_.size());
        instances_.push_back(instances_[at]);
        if (!casters_.empty() && casters_.back().first == copies &&
            casters_.back().firstInstance + casters_.back().count == index) {
          ++casters_.back().count;
          continue;
        }
        casters_.push_back({DrawPass::Solid, true, g.range, index, 1, copies, g.nearest});
      }
    }
    stats_.shadowCasters = instances_.size() - drawn;
  }
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_.id());
  upload(GL_ARRAY_BUFFER, instances_.data(), instances_.size() * sizeof(GpuInstance),
         instanceBytes_);
  stats_.uploadedBytes += instances_.size() * sizeof(GpuInstance);
}

void GlRenderer::drawGroups(const std::vector<Group>& groups, DrawPass pass, bool shaded,
                            const FrameView& view) {
  bool bound = false;
  const WorldProgram* inUse = nullptr;
  for (const Group& g : groups) {
    if (g.pass != pass || g.shaded != shaded || g.range.indexCount == 0) continue;
    if (pass == DrawPass::Blended) {
      // Only water pays for the ripples (llvmpipe runs both sides of a branch, so the
      // markers' glow would too); the view's order is kept.
      const WorldProgram* program = g.range.ripples ? &water_ : &blended_;
      if (program != inUse) useWorld(*program, view);
      inUse = program;
    }
    if (!bound) {
      glBindVertexArray(meshVao_.id());
      glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_.id());
      bound = true;
    }
    if (pass == DrawPass::Textured) {
      // Each material brings its own picture.
      const TextureKind kind = view.library->material(g.first->material).texture;
      const GlTexture& t = materialTextures_[static_cast<int>(kind)];
      glBindTexture(GL_TEXTURE_2D, t ? t.id() : white_.id());
      glUniform2f(textured_.u.uvOffset, g.first->uvOffset.x, g.first->uvOffset.y);
    }
    pointInstanceAttributes(g.firstInstance);
    ++stats_.drawCalls;
    stats_.triangles += g.range.indexCount / 3 * g.count;
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(g.range.indexCount), GL_UNSIGNED_INT,
                            at(static_cast<size_t>(g.range.firstIndex) * 4),
                            static_cast<GLsizei>(g.count));
  }
}

void GlRenderer::drawSky(const CameraView& v) {
  // One triangle over the whole screen, or only the part above the line below which
  // the ground hides everything.
  CameraView::ScreenPolygon part;
  part.corners[0] = {-1, -1}, part.corners[1] = {3, -1}, part.corners[2] = {-1, 3};
  part.count = 3;
  if (terrainMesh_ && options_.clipSky)
    if (const std::optional<float> dip = terrainMesh_->horizonDip(v.eye, v.farPlane * 0.99f))
      part = v.above(*dip);
  if (part.count < 3) return;
  const float tanY = std::tan(v.fieldOfView * 3.14159265f / 360.0f);
  const float tanX = tanY * static_cast<float>(v.width) / static_cast<float>(v.height);
  Vec3 f = v.rotation.rotate({0, 0, 1}), r = v.rotation.rotate({1, 0, 0}),
       u = v.rotation.rotate({0, 1, 0});
  glUseProgram(sky_.id());
  glUniform3f(skyForward_, f.x, f.y, f.z);
  glUniform3f(skyRight_, r.x, r.y, r.z);
  glUniform3f(skyUp_, u.x, u.y, u.z);
  glUniform2f(skyTan_, tanX, tanY);
  glUniform3f(skySun_, sun_.x, sun_.y, sun_.z);
  glUniform3fv(skyHorizon_, 1, kHorizon);
  glUniform3fv(skyZenith_, 1, kZenith);
  glUniform2fv(skyCorners_, part.count, &part.corners[0].x);
  glBindVertexArray(emptyVao_.id());
  glDrawArrays(GL_TRIANGLE_FAN, 0, part.count);
  ++stats_.drawCalls;
  stats_.triangles += static_cast<size_t>(part.count - 2);
}

void GlRenderer::useWorld(const WorldProgram& program, const FrameView& view) {
  const CameraView& v = view.camera;
  const WorldUniforms& u = program.u;
  glUseProgram(program.program.id());
  glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, v.viewProjection.m);
  glUniform2f(u.uvOffset, 0, 0);
  glUniform3f(u.eye, v.eye.x, v.eye.y, v.eye.z);
  glUniform3f(u.sun, sun_.x, sun_.y, sun_.z);
  glUniform3fv(u.horizon, 1, kHorizon);
  glUniform3fv(u.zenith, 1, kZenith);
  glUniform1f(u.fogDensity, view.fogDensity);
  if (u.time >= 0) glUniform1f(u.time, view.time);
  if (u.texture >= 0) glUniform1i(u.texture, kUnitTexture);
  if (u.shadowMap >= 0) {
    glUniform1i(u.shadowMap, kUnitShadow);
    glUniformMatrix4fv(u.shadowMatrix, 1, GL_FALSE, shadowBox_.lookup.m);
    glUniform1f(u.shadowTexel, shadowBox_.texel);
  }
  if (u.grain >= 0) glUniform1i(u.grain, kUnitGrain);
}

void GlRenderer::drawShadowMap(const FrameView& view) {
  shadowMap_.begin();
  if (options_.cullBackFaces) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The sun's view is not mirrored as the camera's is: faces towards it turn
    // counter-clockwise on the map.
    glFrontFace(GL_CCW);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glUseProgram(depth_.id());
  glUniformMatrix4fv(depthLight_, 1, GL_FALSE, shadowBox_.lightViewProjection.m);
  drawGroups(casters_, DrawPass::Solid, true, view);
}

void GlRenderer::drawWorld(const FrameView& view, bool shadows) {
  glClearColor(kHorizon[0], kHorizon[1], kHorizon[2], 1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!view.hasCamera || !view.library) return;
  const CameraView& v = view.camera;
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  if (options_.cullBackFaces) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The scenes' world is left-handed (a camera looks down its +z): a face wound
    // counter-clockwise about its outward normal appears clockwise on the screen.
    glFrontFace(GL_CW);
  }
  const int lit = shadows ? 1 : 0;
  glActiveTexture(GL_TEXTURE0 + kUnitShadow);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0 + kUnitGrain);
  glBindTexture(GL_TEXTURE_2D, grain_.id());
  glActiveTexture(GL_TEXTURE0 + kUnitTexture);
  // What does not read the sun's map goes first: llvmpipe's threads finish drawing
  // the map meanwhile, instead of the frame waiting for them at its first read. Then
  // what does, the solid meshes (mostly close) before the ground, so that the ground
  // behind them fails the depth test early. The two parts that read no texture go to
  // the rasteriser as they are sent.
  useWorld(solid_[0], view);
  drawGroups(groups_, DrawPass::Solid, false, view);
  handOver();
  if (terrainMesh_) terrainMesh_->select(v, terrainPicks_);
  drawTerrain(view, shadows, false);
  handOver();
  if (shadows) {
    glActiveTexture(GL_TEXTURE0 + kUnitShadow);
    glBindTexture(GL_TEXTURE_2D, shadowMap_.texture());
    glActiveTexture(GL_TEXTURE0 + kUnitTexture);
    useWorld(solid_[1], view);
    drawGroups(groups_, DrawPass::Solid, true, view);
    drawTerrain(view, shadows, true);
  }
  if (roadMesh_) {
    // Pulled towards the camera so that the ribbon wins over the ground it lies on;
    // its layers, written without depth, cover one another in order.
    useWorld(roadProgram_[lit], view);
    roadMesh_->select(v, roadRanges_);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -4);
    glDepthMask(GL_FALSE);
    glBindVertexArray(roads_.vao.id());
    for (const RoadMesh::Range& r : roadRanges_) {
      ++stats_.drawCalls;
      stats_.triangles += r.indexCount / 3;
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.indexCount), GL_UNSIGNED_INT,
                     at(static_cast<size_t>(r.firstIndex) * 4));
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  // Backdrops are planes seen from whichever side the camera is on.
  glDisable(GL_CULL_FACE);
  useWorld(textured_, view);
  drawGroups(groups_, DrawPass::Textured, true, view);
  glDepthMask(GL_FALSE);
  drawSky(v);
  // Blended last, over what is solid, without hiding one another.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (!shadows) {
    // The sun's own shadows replace the blobs under the vehicles.
    useWorld(stream_, view);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2, -8);
    shadows_.draw(view.shadows, stats_);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  drawGroups(groups_, DrawPass::Blended, true, view);
  useWorld(stream_, view);
  particles_.draw(view.particles, stats_);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// llvmpipe's calling thread bins the whole frame before its threads draw any of it
// (at the swap, a finish, or a read of what was drawn): on two cores one core idles
// while the frame is binned. What is binned so far goes to them here (glFlush, no
// wait), drawn while the rest is binned. Only parts that read no texture: a later
// draw binding a texture that a part handed over still reads waits until that part is
// drawn (a hand-over after the sun's map is first read cost "high" 10-15 ms of such
// waits). A third hand-over, after the roads, made "low" wait about 9 ms as well.
void GlRenderer::handOver() {
  if (!handOverInParts_) return;
  glFlush();
  ++stats_.flushes;
}

void GlRenderer::drawTerrain(const FrameView& view, bool shadows, bool detailed) {
  if (!terrainMesh_) return;
  // Nearest first. Where neither the sun's shadows nor the grain reach, the plain
  // program draws the same picture for less.
  glBindVertexArray(terrain_.vao.id());
  useWorld(terrainProgram_[detailed ? 1 : 0], view);
  for (const TerrainMesh::Pick& p : terrainPicks_) {
    if (shadows) {
      const TerrainMesh::Chunk& ch = terrainMesh_->chunks()[p.chunk];
      if ((p.distance < kGrainFarthest || shadowBox_.receives(ch.boundsMin, ch.boundsMax)) !=
          detailed)
        continue;
    }
    ++stats_.drawCalls;
    stats_.triangles += p.range.indexCount / 3;
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(p.range.indexCount), GL_UNSIGNED_INT,
                   at(static_cast<size_t>(p.range.firstIndex) * 4));
  }
}

GLuint GlRenderer::overlayTexture(TextureId id, const TextureSet& textures) {
  if (id == 0) return white_.id();
  const Image* image = textures.image(id);
  if (!image || image->empty() ||
      image->rgba.size() < static_cast<size_t>(image->width) * image->height * 4) {
    if (!reportedMissingTexture_) {
      reportedMissingTexture_ = true;
      log_.error("renderer: overlay texture " + std::to_string(id) +
                 " is missing or empty; drawn plain");
    }
    return white_.id();
  }
  if (overlayTextures_.size() <= id) overlayTextures_.resize(id + 1);
  OverlayTexture& t = overlayTextures_[id];
  const uint32_t version = textures.version(id);
  if (!t.texture || t.version != version) {
    if (t.texture && t.width == image->width && t.height == image->height) {
      // Redrawn in place (the minimap, a timer's text): new pixels, same storage.
      glBindTexture(GL_TEXTURE_2D, t.texture.id());
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width, image->height, GL_RGBA,
                      GL_UNSIGNED_BYTE, image->rgba.data());
      stats_.uploadedBytes += image->rgba.size();
    } else {
      t.texture = makeTexture(*image, false);
      t.width = image->width, t.height = image->height;
      stats_.uploadedBytes += image->rgba.size();
    }
    t.version = version;
  }
  return t.texture.id();
}

namespace {
const TextureSet kNoTextures;
}  // namespace

// Before the frame's first draw: llvmpipe makes an upload into a texture that the
// frame it is still binning may read (the minimap's, drawn every frame) first
// finish everything binned so far, a stall of the whole world's rasterising.
void GlRenderer::uploadOverlayTextures(const FrameView& view) {
  if (!view.overlay) return;
  const TextureSet& textures = view.textures ? *view.textures : kNoTextures;
  if (textures.serial() != overlaySerial_) {
    overlayTextures_.clear();
    overlaySerial_ = textures.serial();
  }
  for (const Quad2D& q : view.overlay->quads)
    if (q.color.a > 0) overlayTexture(q.texture, textures);
}

void GlRenderer::drawOverlay(const FrameView& view) {
  if (!view.overlay || view.overlay->quads.empty()) return;
  const TextureSet& textures = view.textures ? *view.textures : kNoTextures;
  overlayVertices_.clear();
  runs_.clear();
  for (const Quad2D& q : view.overlay->quads) {
    // Wholly transparent (a panel faded out, a hit area): nothing to blend.
    if (!(q.color.a > 0)) continue;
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
    // Wholly off the screen (a panel parked outside until it slides in): not sent.
    const float w = static_cast<float>(view.width), h = static_cast<float>(view.height);
    if (std::max({tl.x, tr.x, br.x, bl.x}) <= 0 || std::min({tl.x, tr.x, br.x, bl.x}) >= w ||
        std::max({tl.y, tr.y, br.y, bl.y}) <= 0 || std::min({tl.y, tr.y, br.y, bl.y}) >= h)
      continue;
    if (runs_.empty() || runs_.back().texture != texture)
      runs_.push_back({texture, static_cast<GLint>(overlayVertices_.size()), 0});
    overlayVertices_.insert(overlayVertices_.end(), {tl, bl, br, tl, br, tr});
    runs_.back().count += 6;
  }
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(overlay_.id());
  glUniform2f(overlayScreen_, static_cast<float>(view.width), static_cast<float>(view.height));
  glUniform1i(overlaySampler_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(overlayBuffer_.vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, overlayBuffer_.vertices.id());
  upload(GL_ARRAY_BUFFER, overlayVertices_.data(), overlayVertices_.size() * sizeof(OverlayVertex),
         overlayBuffer_.vertexBytes);
  stats_.uploadedBytes += overlayVertices_.size() * sizeof(OverlayVertex);
  for (const Run& r : runs_) {
    glBindTexture(GL_TEXTURE_2D, r.texture);
    glDrawArrays(GL_TRIANGLES, r.first, r.count);
    ++stats_.drawCalls;
    stats_.triangles += static_cast<size_t>(r.count) / 3;
  }
  glDisable(GL_BLEND);
}

void GlRenderer::drawFrame(const FrameView& view) {
  if (view.width <= 0 || view.height <= 0) return;
  width_ = view.width;
  height_ = view.height;
  stats_ = {};
  const bool high = view.detail == GraphicsDetail::High;
  const bool world = view.hasCamera && view.library;
  const bool shadows = world && high && shadowMap_;
  uploadOverlayTextures(view);
  if (world) {
    if (view.library != meshesOf_) loadMeshes(*view.library);
    if (view.ground.version != groundVersion_) loadGround(view.ground);
    if (shadows) shadowBox_ = fitShadowBox(view.camera, sun_, shadowMap_.size(), kShadowHalfSize);
    prepareInstances(view, shadows);
    if (shadows) {
      drawShadowMap(view);
      shadowMap_.end(0, width_, height_);
    }
  }
  // Smooth edges for the world; the 2D layer over it is drawn sharp, once a pixel.
  const bool wanted = world && high && antialiasing_;
  const bool sampled = wanted && (!softwareRasteriser_ || options_.multisampleAlways) &&
                       multisample_.ensure(width_, height_, kMultisamples, gles_);
  const bool filtered = wanted && !sampled && edgeSmoothing_.ensure(width_, height_, 0);
  if (!sampled && multisample_) multisample_.release();
  if (!filtered && edgeSmoothing_ && !wanted) edgeSmoothing_.release();
  if (sampled) multisample_.bind();
  if (filtered) edgeSmoothing_.bind();
  glViewport(0, 0, width_, height_);
  drawWorld(view, shadows);
  if (sampled) multisample_.resolve(0);
  if (filtered) {
    edgeSmoothing_.apply(0, emptyVao_.id());
    stats_.drawCalls += GlEdgeSmoothing::kDraws;
    stats_.triangles += GlEdgeSmoothing::kDraws;
  }
  stats_.multisamples = sampled ? multisample_.samples() : 0;
  stats_.smoothEdges = sampled || filtered;
  drawOverlay(view);
  glBindVertexArray(0);
  drawn_ = true;
  // glGetError waits for the GL to catch up (a stall in a browser): loads check,
  // frames only in debug builds.
  if constexpr (kCheckEveryFrame) check("frame");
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

std::unique_ptr<Renderer> createGlRenderer(Log& log, GlRendererOptions options) {
  auto r = std::make_unique<GlRenderer>(log, options);
  if (!r->init()) return nullptr;
  return r;
}

}  // namespace engine
