#include "engine/render/scenery_meshes.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/render/palette.h"

namespace engine {

namespace {

using namespace palette;

constexpr float kTau = 6.2831853f;

// One flat-shaded triangle facing away from `inside`.
void tri(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 inside, Color color, bool painted) {
  Vec3 n = cross(b - a, c - a);
  if (dot(n, (a + b + c) * (1.0f / 3) - inside) < 0) std::swap(b, c), n = n * -1.0f;
  n = normalized(n);
  const uint32_t base = static_cast<uint32_t>(m.vertices.size());
  for (Vec3 p : {a, b, c}) {
    Vertex v;
    v.px = p.x, v.py = p.y, v.pz = p.z;
    v.nx = n.x, v.ny = n.y, v.nz = n.z;
    v.r = toByte(color.r), v.g = toByte(color.g), v.b = toByte(color.b), v.a = toByte(color.a);
    v.shading = static_cast<float>(Shading::Lit);
    m.vertices.push_back(v);
    m.paint.push_back(painted ? 1 : 0);
  }
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// A cone standing on `base`, `segments` around, its underside closed when `floor`.
void cone(MeshData& m, Vec3 base, float radius, float height, int segments, Color color,
          bool painted, bool floor, float turn = 0) {
  const Vec3 top = base + Vec3{0, height, 0};
  const Vec3 inside = base + Vec3{0, height * 0.3f, 0};
  for (int k = 0; k < segments; ++k) {
    const float a0 = turn + kTau * static_cast<float>(k) / static_cast<float>(segments);
    const float a1 = turn + kTau * static_cast<float>(k + 1) / static_cast<float>(segments);
    const Vec3 p0 = base + Vec3{std::cos(a0) * radius, 0, std::sin(a0) * radius};
    const Vec3 p1 = base + Vec3{std::cos(a1) * radius, 0, std::sin(a1) * radius};
    tri(m, p0, p1, top, inside, color, painted);
    if (floor) tri(m, p0, p1, base, base + Vec3{0, 1, 0}, color, painted);
  }
}

// A stable jitter in -1..1 from a point (no random state: the meshes are the same
// every run).
float jitter(Vec3 p, uint32_t seed) {
  uint32_t h = seed * 2654435761u;
  for (float f : {p.x, p.y, p.z}) h = (h ^ static_cast<uint32_t>(static_cast<int32_t>(f * 1000))) * 16777619u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h % 20001) / 10000.0f - 1.0f;
}

// A lumpy ball: an octahedron split `splits` times (8, 32 or 128 faces), each corner
// pushed in or out by up to `lumps` of its radius; `radii` stretches it.
void blob(MeshData& m, Vec3 center, Vec3 radii, int splits, float lumps, uint32_t seed, Color color,
          bool painted) {
  struct Face {
    Vec3 a, b, c;
  };
  std::vector<Face> faces;
  const Vec3 px{1, 0, 0}, nx{-1, 0, 0}, py{0, 1, 0}, ny{0, -1, 0}, pz{0, 0, 1}, nz{0, 0, -1};
  for (Vec3 y : {py, ny})
    for (auto [a, b] : std::array<std::pair<Vec3, Vec3>, 4>{{{px, pz}, {pz, nx}, {nx, nz}, {nz, px}}})
      faces.push_back({a, b, y});
  for (int s = 0; s < splits; ++s) {
    std::vector<Face> next;
    for (const Face& f : faces) {
      const Vec3 ab = normalized(f.a + f.b), bc = normalized(f.b + f.c), ca = normalized(f.c + f.a);
      next.insert(next.end(), {{f.a, ab, ca}, {ab, f.b, bc}, {ca, bc, f.c}, {ab, bc, ca}});
    }
    faces.swap(next);
  }
  auto place = [&](Vec3 d) {
    const float k = 1 + lumps * jitter(d, seed);
    return center + Vec3{d.x * radii.x, d.y * radii.y, d.z * radii.z} * k;
  };
  for (const Face& f : faces) tri(m, place(f.a), place(f.b), place(f.c), center, color, painted);
}

// An upright prism (a trunk or a post): `segments` sides, no caps.
void trunk(MeshData& m, Vec3 base, float radius, float top, float height, int segments, Color color) {
  for (int k = 0; k < segments; ++k) {
    const float a0 = kTau * static_cast<float>(k) / static_cast<float>(segments);
    const float a1 = kTau * static_cast<float>(k + 1) / static_cast<float>(segments);
    const Vec3 b0 = base + Vec3{std::cos(a0) * radius, 0, std::sin(a0) * radius};
    const Vec3 b1 = base + Vec3{std::cos(a1) * radius, 0, std::sin(a1) * radius};
    const Vec3 t0 = base + Vec3{std::cos(a0) * top, height, std::sin(a0) * top};
    const Vec3 t1 = base + Vec3{std::cos(a1) * top, height, std::sin(a1) * top};
    const Vec3 axis = base + Vec3{0, height / 2, 0};
    tri(m, b0, b1, t1, axis, color, false);
    tri(m, b0, t1, t0, axis, color, false);
  }
}

ProceduralMesh named(const char* name, Color paint) {
  ProceduralMesh p;
  p.name = name;
  p.paint = paint;
  return p;
}

// Sunk 0.3 m: on a slope the base is the lowest ground, so the trunk meets the ground
// all round.
constexpr float kSunk = -0.3f;

ProceduralMesh conifer() {
  ProceduralMesh p = named("scenery_conifer", {0.16f, 0.36f, 0.2f, 1});
  trunk(p.body, {0, kSunk, 0}, 0.26f, 0.16f, 3.0f, 6, kBark);
  // Three tiers, each turned a little so the outline is not a stack of copies.
  cone(p.body, {0, 1.6f, 0}, 2.3f, 3.6f, 7, {}, true, true);
  cone(p.body, {0, 3.6f, 0}, 1.8f, 3.2f, 7, {}, true, false, 0.4f);
  cone(p.body, {0, 5.5f, 0}, 1.25f, 3.4f, 7, {}, true, false, 0.8f);
  return p;
}

// A far tree's trunk, a pixel or two wide: a three-sided spike (half a prism's faces)
// whose tip is hidden high in the crown, so that it narrows little below it.
void farTrunk(MeshData& m, float radius, float tipHeight, Color bark) {
  cone(m, {0, kSunk, 0}, radius, tipHeight - kSunk, 3, bark, false, false);
}

// Far crowns have three sides: every far tree's triangle costs a software rasteriser
// as much as a near one's (it is the count, not the size, that is paid), and some
// three hundred of them stand in a view. A three-sided crown is a little wider at
// the corners so that its outline, seen from any side, is as wide as a round one's.
constexpr int kFarSides = 3;
constexpr float kFarWidening = 1.15f;

ProceduralMesh coniferFar() {
  ProceduralMesh p = named("scenery_conifer_far", {0.16f, 0.36f, 0.2f, 1});
  farTrunk(p.body, 0.3f, 4.4f, kBark);
  cone(p.body, {0, 1.6f, 0}, 2.2f * kFarWidening, 7.3f, kFarSides, {}, true, false, 0.5f);
  return p;
}

ProceduralMesh broadleaf() {
  ProceduralMesh p = named("scenery_broadleaf", {0.26f, 0.5f, 0.2f, 1});
  trunk(p.body, {0, kSunk, 0}, 0.32f, 0.2f, 4.3f, 6, kBark);
  // A lumpy crown of two balls: 40 faces.
  blob(p.body, {0, 5.6f, 0}, {2.8f, 2.3f, 2.8f}, 1, 0.16f, 11, {}, true);
  blob(p.body, {0.9f, 6.6f, 0.5f}, {1.7f, 1.5f, 1.7f}, 0, 0.12f, 12, {}, true);
  return p;
}

ProceduralMesh birch() {
  ProceduralMesh p = named("scenery_birch", {0.45f, 0.62f, 0.25f, 1});
  trunk(p.body, {0, kSunk, 0}, 0.19f, 0.1f, 6.5f, 5, kBirchBark);
  // The dark bands of the bark.
  for (float y : {1.4f, 3.0f}) trunk(p.body, {0, y, 0}, 0.2f, 0.19f, 0.14f, 5, kBirchMark);
  blob(p.body, {0, 6.2f, 0}, {1.6f, 2.9f, 1.6f}, 1, 0.2f, 23, {}, true);
  return p;
}

// A crown far away: a double pyramid, `sides` around its middle (2 * sides faces),
// the top and bottom points jittered as the near crown's lumps are.
void spindle(MeshData& m, Vec3 center, Vec3 radii, int sides, uint32_t seed) {
  const Vec3 top = center + Vec3{0, radii.y * (1 + 0.1f * jitter(center, seed)), 0};
  const Vec3 bottom = center - Vec3{0, radii.y * (1 + 0.1f * jitter(center, seed + 1)), 0};
  for (int k = 0; k < sides; ++k) {
    const float a0 = kTau * static_cast<float>(k) / static_cast<float>(sides);
    const float a1 = kTau * static_cast<float>(k + 1) / static_cast<float>(sides);
    const Vec3 p0 = center + Vec3{std::cos(a0) * radii.x, 0, std::sin(a0) * radii.z} * kFarWidening;
    const Vec3 p1 = center + Vec3{std::cos(a1) * radii.x, 0, std::sin(a1) * radii.z} * kFarWidening;
    tri(m, p0, p1, top, center, {}, true);
    tri(m, p0, p1, bottom, center, {}, true);
  }
}

// The far broadleaf and birch: a trunk spike under a crown of a double pyramid, the
// near tree's crown in outline.
struct FarTree {
  const char* name;
  Color paint;
  float trunkRadius;
  Color bark;
  Vec3 crown, crownRadii;
  uint32_t seed;
};

constexpr FarTree kBroadleafFar{"scenery_broadleaf_far", {0.26f, 0.5f, 0.2f, 1}, 0.33f, kBark,
                                {0, 5.6f, 0}, {2.8f, 2.3f, 2.8f}, 11};
constexpr FarTree kBirchFar{"scenery_birch_far", {0.45f, 0.62f, 0.25f, 1}, 0.2f, kBirchBark,
                            {0, 6.2f, 0}, {1.6f, 2.9f, 1.6f}, 23};

template <const FarTree& tree>
ProceduralMesh farTree() {
  ProceduralMesh p = named(tree.name, tree.paint);
  farTrunk(p.body, tree.trunkRadius, tree.crown.y, tree.bark);
  spindle(p.body, tree.crown, tree.crownRadii, kFarSides, tree.seed);
  return p;
}

ProceduralMesh rock() {
  ProceduralMesh p = named("scenery_rock", {0.5f, 0.5f, 0.48f, 1});
  // Half of it underground: from 0.4 m below the base to 1 m above.
  blob(p.body, {0, 0.3f, 0}, {1.2f, 0.7f, 1.05f}, 1, 0.22f, 37, {}, true);
  return p;
}

ProceduralMesh bush() {
  ProceduralMesh p = named("scenery_bush", {0.24f, 0.42f, 0.17f, 1});
  blob(p.body, {0, 0.45f, 0}, {1.0f, 0.75f, 1.0f}, 1, 0.25f, 51, {}, true);
  blob(p.body, {0.6f, 0.35f, 0.3f}, {0.6f, 0.5f, 0.6f}, 0, 0.2f, 52, {}, true);
  return p;
}

// 4 m of guard rail along z: a post at each end and the beam between, its face
// towards -x... both faces drawn, since it is seen from the road and from below.
ProceduralMesh rail() {
  ProceduralMesh p = named("scenery_rail", {0.8f, 0.8f, 0.78f, 1});
  for (float z : {-1.9f, 1.9f}) p.body.addBox({0, 0.2f, z}, {0.12f, 1.4f, 0.12f}, kSteel);
  p.body.addBox({0, 0.7f, 0}, {0.1f, 0.32f, 4.0f}, {}, true);
  return p;
}

// A shed 6 m wide (x) and 5 m deep, its door at +z; walls sunk 1 m for sloping ground.
ProceduralMesh shed() {
  ProceduralMesh p = named("scenery_shed", {0.62f, 0.24f, 0.18f, 1});
  MeshData& m = p.body;
  m.addBox({0, 1.075f, 0}, {6.0f, 4.15f, 5.0f}, {}, true);
  m.addBox({0, 1.1f, 2.52f}, {2.2f, 2.2f, 0.06f}, kDoor);
  // A gable roof a little wider than the walls, closed all round so that it looks
  // the same from every side.
  const float eave = 3.2f, ridge = 4.6f, hx = 3.3f, hz = 2.8f;
  const Vec3 inside{0, 3.6f, 0};
  const Vec3 a{-hx, eave, -hz}, b{hx, eave, -hz}, c{hx, eave, hz}, d{-hx, eave, hz};
  const Vec3 r0{-hx, ridge, 0}, r1{hx, ridge, 0};
  tri(m, a, b, r1, inside, kRoof, false);
  tri(m, a, r1, r0, inside, kRoof, false);
  tri(m, d, c, r1, inside, kRoof, false);
  tri(m, d, r1, r0, inside, kRoof, false);
  tri(m, a, d, r0, inside, {}, true);  // the gables, in the walls' paint
  tri(m, b, c, r1, inside, {}, true);
  tri(m, a, b, c, inside, kRoof, false);  // the underside
  tri(m, a, c, d, inside, kRoof, false);
  return p;
}

// A post with a board to its right (+x), readable from +z and -z.
ProceduralMesh signpost() {
  ProceduralMesh p = named("scenery_signpost", {0.1f, 0.45f, 0.2f, 1});
  MeshData& m = p.body;
  m.addBox({0, 1.3f, 0}, {0.14f, 3.4f, 0.14f}, kWood);
  m.addBox({0.75f, 2.5f, 0}, {1.6f, 0.8f, 0.08f}, {}, true);
  for (float z : {0.045f, -0.045f}) {
    // An arrow of white strokes on both faces.
    m.addBox({0.65f, 2.5f, z}, {1.0f, 0.14f, 0.01f}, kSignText);
    m.addBox({1.2f, 2.5f, z}, {0.2f, 0.4f, 0.01f}, kSignText);
  }
  return p;
}

}  // namespace

std::vector<ProceduralMesh> sceneryMeshes() {
  using Maker = ProceduralMesh (*)();
  std::vector<ProceduralMesh> out;
  for (Maker make : {conifer, coniferFar, broadleaf, farTree<kBroadleafFar>, birch,
                     farTree<kBirchFar>, rock, bush, rail, shed, signpost}) {
    out.push_back(make());
    out.back().body.computeBounds();
  }
  return out;
}

}  // namespace engine
