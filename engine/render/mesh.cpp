/*
 * Builds triangle meshes in memory from simple shapes. Each shape adds its corners through push,
 * which keeps paint in step with vertices, and then lists triangles by the indices push returned.
 * Triangles run counter-clockwise seen from the side they face, which back-face culling relies on.
 * Shapes add to what is already there and leave the bounds alone, so computeBounds has to run
 * after the last change.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {
constexpr float kTau = 6.28318530718f;

// The rim's cos and sin for fans of up to kMostSteps steps, worked out once: the
// particles shape hundreds of sprites a frame. The same values as computed each time.
constexpr int kMostSteps = 32;
using RimSteps = std::array<std::array<float, 2>, kMostSteps>;
// Row n holds the n directions of an n-step fan: row 4, entry 1 is a quarter turn, about (0, 1).
// The tables are filled on the first call; a seg outside 1 to kMostSteps gets nullptr and the
// caller computes its own.
const RimSteps* rimSteps(int seg) {
  static const std::array<RimSteps, kMostSteps + 1> tables = [] {
    std::array<RimSteps, kMostSteps + 1> t{};
    for (int n = 1; n <= kMostSteps; ++n)
      for (int i = 0; i < n; ++i) {
        // addSprite uses this same expression when it has no table; change both together or the
        // rims will differ.
        const float a = kTau * static_cast<float>(i) / n;
        t[static_cast<size_t>(n)][static_cast<size_t>(i)] = {std::cos(a), std::sin(a)};
      }
    return t;
  }();
  return seg >= 1 && seg <= kMostSteps ? &tables[static_cast<size_t>(seg)] : nullptr;
}
}  // namespace

uint8_t toByte(float c) {
  // Adding 0.5 rounds to nearest instead of down: 0.5 gives 128, and 1 gives 255.5, cut to 255.
  // Clamping first keeps the value within a byte.
  return static_cast<uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void MeshData::clear() {
  vertices.clear();
  indices.clear();
  paint.clear();
}

void MeshData::computeBounds() {
  if (vertices.empty()) {
    boundsMin = boundsMax = {};
    return;
  }
  // Starts from a real vertex, not zero, or a mesh far from the origin would have bounds stretched
  // to reach it.
  boundsMin = boundsMax = {vertices[0].px, vertices[0].py, vertices[0].pz};
  for (const Vertex& v : vertices) {
    boundsMin = {std::min(boundsMin.x, v.px), std::min(boundsMin.y, v.py),
                 std::min(boundsMin.z, v.pz)};
    boundsMax = {std::max(boundsMax.x, v.px), std::max(boundsMax.y, v.py),
                 std::max(boundsMax.z, v.pz)};
  }
}

uint32_t MeshData::push(Vec3 p, Vec3 n, Color c, bool painted, Shading s, Vec2 uv) {
  Vertex v;
  v.px = p.x, v.py = p.y, v.pz = p.z;
  v.nx = n.x, v.ny = n.y, v.nz = n.z;
  v.u = uv.x, v.v = uv.y;
  v.r = toByte(c.r), v.g = toByte(c.g), v.b = toByte(c.b), v.a = toByte(c.a);
  v.shading = static_cast<float>(s);
  vertices.push_back(v);
  paint.push_back(painted ? 1 : 0);
  return static_cast<uint32_t>(vertices.size() - 1);
}

// Indices of o count from its own first vertex, so they are shifted by the vertex count from
// before the copy: with 10 vertices here, its index 2 becomes 12. o must be another mesh, since
// its arrays are read while these grow.
void MeshData::append(const MeshData& o, const Mat4& t) {
  const uint32_t base = static_cast<uint32_t>(vertices.size());
  for (size_t i = 0; i < o.vertices.size(); ++i) {
    Vertex v = o.vertices[i];
    Vec3 p = t.transformPoint({v.px, v.py, v.pz});
    Vec3 n = normalized(t.transformVector({v.nx, v.ny, v.nz}));
    // A zero normal marks a vertex that nothing lights, so it is set back to exactly zero whatever
    // normalized made of it.
    if (v.nx == 0 && v.ny == 0 && v.nz == 0) n = {};
    v.px = p.x, v.py = p.y, v.pz = p.z;
    v.nx = n.x, v.ny = n.y, v.nz = n.z;
    vertices.push_back(v);
    paint.push_back(o.paint[i]);
  }
  for (uint32_t i : o.indices) indices.push_back(base + i);
}

void MeshData::addQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color, Shading s, bool painted,
                       Vec2 uv0, Vec2 uv1) {
  // The corners go round the quad in order, and the normal comes from the edges at a, so it agrees
  // with the winding. uv0 lands on d and uv1 on b.
  Vec3 n = normalized(cross(b - a, d - a));
  uint32_t i0 = push(a, n, color, painted, s, {uv0.x, uv1.y});
  uint32_t i1 = push(b, n, color, painted, s, {uv1.x, uv1.y});
  uint32_t i2 = push(c, n, color, painted, s, {uv1.x, uv0.y});
  uint32_t i3 = push(d, n, color, painted, s, {uv0.x, uv0.y});
  indices.insert(indices.end(), {i0, i1, i2, i0, i2, i3});
}

// c and size are measured before at is applied. addQuad takes its normals from the moved corners,
// so the faces need no normals turned separately.
void MeshData::addBox(Vec3 c, Vec3 size, Color color, bool painted, Shading s, const Mat4& at) {
  Vec3 h = size * 0.5f;
  auto P = [&](float x, float y, float z) {
    return at.transformPoint({c.x + x * h.x, c.y + y * h.y, c.z + z * h.z});
  };
  // Faces: +x, -x, +y, -y, +z, -z.
  addQuad(P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1), color, s, painted);
  addQuad(P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), P(-1, -1, -1), color, s, painted);
  addQuad(P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), color, s, painted);
  addQuad(P(-1, -1, 1), P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), color, s, painted);
  addQuad(P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), P(-1, -1, 1), color, s, painted);
  addQuad(P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), P(1, -1, -1), color, s, painted);
}

void MeshData::addCylinderX(Vec3 c, float r, float w, int seg, Color side, Color cap,
                            const Mat4& at) {
  const float hx = w * 0.5f;
  // Each step adds one flat side quad and a wedge on both caps. Wedges alternate between cap and
  // side, so an odd seg leaves two alike next to each other: with 5, wedges 0 and 4.
  for (int i = 0; i < seg; ++i) {
    float a0 = kTau * i / seg, a1 = kTau * (i + 1) / seg;
    Vec3 p0{0, std::cos(a0) * r, std::sin(a0) * r}, p1{0, std::cos(a1) * r, std::sin(a1) * r};
    auto P = [&](float x, Vec3 q) { return at.transformPoint({c.x + x, c.y + q.y, c.z + q.z}); };
    addQuad(P(-hx, p0), P(-hx, p1), P(hx, p1), P(hx, p0), side);
    // Hub caps: a lighter centre so that the spin shows.
    Color capColor = (i % 2 == 0) ? cap : side;
    for (float x : {hx, -hx}) {
      Vec3 n = normalized(at.transformVector({x, 0, 0}));
      uint32_t a = push(P(x, {}), n, capColor, false, Shading::Lit);
      uint32_t b = push(P(x, p0), n, capColor, false, Shading::Lit);
      uint32_t d = push(P(x, p1), n, capColor, false, Shading::Lit);
      // Wound towards its own side, as every face is: the back faces are culled.
      if (x > 0)
        indices.insert(indices.end(), {a, b, d});
      else
        indices.insert(indices.end(), {a, d, b});
    }
  }
}

void MeshData::addCylinderY(Vec3 base, float r, float height, int seg, Color color, Shading s,
                            bool capped, float topAlpha) {
  Color top = color;
  // A negative topAlpha keeps the colour's own alpha; 0 fades the wall out towards the top.
  if (topAlpha >= 0) top.a = topAlpha;
  for (int i = 0; i < seg; ++i) {
    float a0 = kTau * i / seg, a1 = kTau * (i + 1) / seg;
    Vec3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
    // Normals point straight out from the axis, so neighbouring steps share them and the wall
    // shades as round. Only the top can be capped; the bottom stays open.
    uint32_t i0 = push(base + d0 * r, d0, color, false, s);
    uint32_t i1 = push(base + d1 * r, d1, color, false, s);
    uint32_t i2 = push(base + d1 * r + Vec3{0, height, 0}, d1, top, false, s);
    uint32_t i3 = push(base + d0 * r + Vec3{0, height, 0}, d0, top, false, s);
    indices.insert(indices.end(), {i0, i2, i1, i0, i3, i2});
    if (capped) {
      uint32_t c = push(base + Vec3{0, height, 0}, {0, 1, 0}, top, false, s);
      uint32_t e0 = push(base + d0 * r + Vec3{0, height, 0}, {0, 1, 0}, top, false, s);
      uint32_t e1 = push(base + d1 * r + Vec3{0, height, 0}, {0, 1, 0}, top, false, s);
      indices.insert(indices.end(), {c, e1, e0});
    }
  }
}

// Faces up while outer is larger than inner. inner has to be above 0, because the quad's normal is
// taken from its inner edge.
void MeshData::addRing(Vec3 c, float inner, float outer, int seg, Color color, Shading s) {
  for (int i = 0; i < seg; ++i) {
    float a0 = kTau * i / seg, a1 = kTau * (i + 1) / seg;
    Vec3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
    addQuad(c + d0 * inner, c + d1 * inner, c + d1 * outer, c + d0 * outer, color, s);
  }
}

void MeshData::addSoftDisc(Vec3 c, float rx, float rz, int seg, Color color) {
  Color rim = color;
  rim.a = 0;
  uint32_t centre = push(c, {0, 1, 0}, color, false, Shading::Unlit);
  uint32_t first = 0;
  for (int i = 0; i < seg; ++i) {
    float a = kTau * i / seg;
    uint32_t k = push(c + Vec3{std::cos(a) * rx, 0, std::sin(a) * rz}, {0, 1, 0}, rim, false,
                      Shading::Unlit);
    if (i == 0) first = k;
    // Rim vertices are consecutive, so k - 1 is the previous one. With seg 4 and the centre at 0,
    // this adds (0, 2, 1), (0, 3, 2) and (0, 4, 3), and the line after the loop closes with (0, 1,
    // 4).
    if (i > 0) indices.insert(indices.end(), {centre, k, k - 1});
  }
  indices.insert(indices.end(), {centre, first, static_cast<uint32_t>(vertices.size() - 1)});
}

// The fan faces along cross(right, up). right and up are scaled by radius as they come, so they
// need unit length for a disc of that size.
void MeshData::addSprite(Vec3 c, Vec3 right, Vec3 up, float radius, int seg, Color color) {
  Color rim = color;
  rim.a = 0;
  // No normal: nothing lights it.
  const uint32_t centre = push(c, {0, 0, 0}, color, false, Shading::Unlit);
  const RimSteps* steps = rimSteps(seg);
  for (int i = 0; i < seg; ++i) {
    const float a = kTau * static_cast<float>(i) / seg;
    const float cs = steps ? (*steps)[static_cast<size_t>(i)][0] : std::cos(a);
    const float sn = steps ? (*steps)[static_cast<size_t>(i)][1] : std::sin(a);
    push(c + right * (cs * radius) + up * (sn * radius), {0, 0, 0}, rim, false, Shading::Unlit);
  }
  const uint32_t n = static_cast<uint32_t>(seg);
  for (uint32_t i = 0; i < n; ++i)
    indices.insert(indices.end(), {centre, centre + 1 + i, centre + 1 + (i + 1) % n});
}

}  // namespace engine
