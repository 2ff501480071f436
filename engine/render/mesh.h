#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/vec.h"
#include "engine/render/render_math.h"

namespace engine {

// How a vertex takes light.
enum class Shading : uint8_t {
  Lit = 0,    // sun, sky and fog
  Unlit = 1,  // its own colour, fogged (lamps)
  Glow = 2,   // its own colour, seen through fog (markers)
  Water = 3,  // a see-through surface that ripples with the view's time
};

// One vertex as the GL backend uploads it (40 bytes, no padding).
struct Vertex {
  float px = 0, py = 0, pz = 0;
  float nx = 0, ny = 1, nz = 0;
  float u = 0, v = 0;
  uint8_t r = 255, g = 255, b = 255, a = 255;
  float shading = 0;  // a Shading, as float for the attribute
};
static_assert(sizeof(Vertex) == 40);

uint8_t toByte(float channel);

// Triangles with per-vertex colour. `paint` marks vertices that take the colour
// of the object's material (the body of a vehicle) instead of their own.
struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<uint8_t> paint;  // one per vertex
  Vec3 boundsMin{}, boundsMax{};

  void clear();
  size_t triangleCount() const { return indices.size() / 3; }
  void computeBounds();
  void append(const MeshData& other, const Mat4& transform);

  // Builders; each part is placed by `at` (local to the mesh).
  void addBox(Vec3 center, Vec3 size, Color color, bool painted = false,
              Shading shading = Shading::Lit, const Mat4& at = Mat4::identity());
  // A cylinder along x (a wheel), `segments` around.
  void addCylinderX(Vec3 center, float radius, float width, int segments, Color side, Color cap,
                    const Mat4& at = Mat4::identity());
  // A cylinder along y, open or capped.
  void addCylinderY(Vec3 base, float radius, float height, int segments, Color color,
                    Shading shading = Shading::Lit, bool capped = true, float topAlpha = -1);
  // A flat ring in the xz plane.
  void addRing(Vec3 center, float inner, float outer, int segments, Color color,
               Shading shading = Shading::Lit);
  // A flat disc in the xz plane whose alpha falls to 0 at the rim.
  void addSoftDisc(Vec3 center, float radiusX, float radiusZ, int segments, Color color);
  // A soft round sprite in the plane of `right` and `up` (the camera's, so that it
  // faces the camera): a fan of `segments` whose alpha falls to 0 at the rim. Unlit.
  void addSprite(Vec3 center, Vec3 right, Vec3 up, float radius, int segments, Color color);
  // A quad from four corners (counter-clockwise seen from the front).
  void addQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color, Shading shading = Shading::Lit,
               bool painted = false, Vec2 uv0 = {0, 0}, Vec2 uv1 = {1, 1});

 private:
  uint32_t push(Vec3 p, Vec3 n, Color c, bool painted, Shading s, Vec2 uv = {});
};

}  // namespace engine
