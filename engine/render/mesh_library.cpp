#include "engine/render/mesh_library.h"

#include "engine/render/palette.h"
#include "engine/render/scenery_meshes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace engine {

namespace {

using namespace palette;

MeshData wheelMesh(float radius, float width) {
  MeshData m;
  m.addCylinderX({}, radius, width, 14, kTyre, kWheelRim);
  // A rim a little proud of the tyre on both sides.
  m.addCylinderX({}, radius * 0.55f, width + 0.04f, 10, kWheelRim, kDark);
  return m;
}

void fourWheels(ProceduralMesh& p, float track, float y, float front, float rear, float radius,
                float width) {
  for (float x : {-track / 2, track / 2}) {
    p.wheels.push_back({{x, y, front}, radius, width, true});
    p.wheels.push_back({{x, y, rear}, radius, width, false});
  }
  p.wheel = wheelMesh(radius, width);
}

// A wheel arch: a thin closed band over the wheel at (x, y, z), from just above the
// axle's height at the front round to the back.
void addArch(MeshData& m, float x, float y, float z, float radius, float width, Color color) {
  constexpr int kSteps = 5;
  constexpr float kFrom = 0.35f, kTo = 2.79f;  // radians from the front, round over the top
  const float outer = radius + 0.07f, x0 = x - width / 2, x1 = x + width / 2;
  auto at = [&](float a, float r, float px) { return Vec3{px, y + r * std::sin(a), z + r * std::cos(a)}; };
  for (int i = 0; i < kSteps; ++i) {
    const float a0 = kFrom + (kTo - kFrom) * static_cast<float>(i) / kSteps;
    const float a1 = kFrom + (kTo - kFrom) * static_cast<float>(i + 1) / kSteps;
    m.addQuad(at(a0, radius, x1), at(a1, radius, x1), at(a1, outer, x1), at(a0, outer, x1), color);
    m.addQuad(at(a0, radius, x0), at(a0, outer, x0), at(a1, outer, x0), at(a1, radius, x0), color);
    m.addQuad(at(a0, outer, x0), at(a0, outer, x1), at(a1, outer, x1), at(a1, outer, x0), color);
    m.addQuad(at(a0, radius, x0), at(a1, radius, x0), at(a1, radius, x1), at(a0, radius, x1), color);
  }
  m.addQuad(at(kFrom, radius, x0), at(kFrom, radius, x1), at(kFrom, outer, x1), at(kFrom, outer, x0), color);
  m.addQuad(at(kTo, radius, x0), at(kTo, outer, x0), at(kTo, outer, x1), at(kTo, radius, x1), color);
}

// A mirror on an arm out from the cab's side at (x, y, z); `side` -1 left, 1 right.
void addMirror(MeshData& m, float x, float y, float z, float side, float reach, Vec3 glass) {
  m.addBox({x + side * reach / 2, y, z}, {reach, 0.04f, 0.04f}, kDark);
  m.addBox({x + side * reach, y - glass.y * 0.3f, z}, glass, kDark);
  m.addBox({x + side * reach, y - glass.y * 0.3f, z - glass.z / 2 - 0.005f},
           {glass.x * 0.8f, glass.y * 0.85f, 0.01f}, kChrome);
}

// The lamps over a vehicle's rear lenses, lit (painted) only while they shine.
ProceduralMesh lamps(const char* name, std::initializer_list<Vec3> centres, Vec3 size) {
  ProceduralMesh p;
  p.name = name;
  for (Vec3 c : centres) p.body.addBox(c, size, {}, true, Shading::Unlit);
  return p;
}

// Tractor unit: cab up front, chassis with the fifth wheel behind. Origin at the
// collider's centre, ground 2.1 m below.
ProceduralMesh truck() {
  ProceduralMesh p;
  p.name = "truck";
  p.paint = {0.85f, 0.2f, 0.12f, 1};
  p.shadow = true;
  MeshData& m = p.body;
  m.addBox({0, -1.22f, -0.3f}, {1.0f, 0.3f, 6.6f}, kDark);
  m.addBox({0, 0.15f, 2.4f}, {2.5f, 2.5f, 2.2f}, {}, true);
  m.addBox({0, 1.6f, 2.25f}, {2.3f, 0.4f, 1.7f}, {}, true);
  m.addBox({0, 0.6f, 3.51f}, {2.2f, 0.95f, 0.04f}, kGlass);
  for (float x : {-1.26f, 1.26f}) m.addBox({x, 0.65f, 2.75f}, {0.04f, 0.75f, 1.0f}, kGlass);
  // Bumper, grille with its bars, a sun visor over the windscreen.
  m.addBox({0, -0.98f, 3.58f}, {2.5f, 0.36f, 0.22f}, kDark);
  m.addBox({0, -0.35f, 3.52f}, {1.4f, 0.62f, 0.05f}, kChrome);
  for (int i = 0; i < 5; ++i) m.addBox({0, -0.6f + 0.12f * i, 3.555f}, {1.3f, 0.035f, 0.03f}, kDark);
  m.addBox({0, 1.12f, 3.58f}, {2.3f, 0.06f, 0.2f}, kDark);
  for (float x : {-0.95f, 0.95f}) {
    m.addBox({x, -0.6f, 3.54f}, {0.42f, 0.24f, 0.05f}, kHeadlight, false, Shading::Unlit);
    m.addBox({x, -1.15f, 1.0f}, {0.5f, 0.5f, 1.1f}, kChrome);  // tanks
    m.addBox({x, -1.12f, -3.42f}, {0.32f, 0.16f, 0.05f}, kTaillight);
    m.addBox({x * 0.63f, -1.12f, -3.42f}, {0.14f, 0.14f, 0.05f}, kReverseLens);
    const float side = x < 0 ? -1.0f : 1.0f;
    addArch(m, side * 1.08f, -1.55f, 2.3f, 0.66f, 0.56f, kDark);   // over the steered wheels
    addArch(m, side * 1.05f, -1.55f, -2.1f, 0.64f, 0.62f, kDark);  // mudguards
    addMirror(m, side * 1.25f, 0.75f, 3.3f, side, 0.32f, {0.09f, 0.5f, 0.24f});
  }
  m.addBox({0, 1.85f, 3.2f}, {1.2f, 0.12f, 0.1f}, {1, 0.75f, 0.2f, 1}, false, Shading::Unlit);
  m.addBox({0, -1.02f, -1.8f}, {1.6f, 0.14f, 1.6f}, kDark);  // fifth wheel
  m.addCylinderY({-1.15f, -0.8f, 1.2f}, 0.09f, 2.9f, 8, kChrome);
  m.addCylinderY({1.15f, -0.8f, 1.2f}, 0.09f, 2.9f, 8, kChrome);
  p.exhausts = {{-1.15f, 2.15f, 1.2f}, {1.15f, 2.15f, 1.2f}};
  p.headlights = {{-0.95f, -0.6f, 3.6f}, {0.95f, -0.6f, 3.6f}};
  p.rearLights = {{-0.95f, -1.12f, -3.5f}, {0.95f, -1.12f, -3.5f}};
  fourWheels(p, 2.1f, -1.55f, 2.3f, -2.1f, 0.55f, 0.5f);
  return p;
}

ProceduralMesh truckBrakeLights() {
  return lamps("truck.brake_lights", {{-0.95f, -1.12f, -3.43f}, {0.95f, -1.12f, -3.43f}}, {0.34f, 0.18f, 0.06f});
}
ProceduralMesh truckReverseLights() {
  return lamps("truck.reverse_lights", {{-0.6f, -1.12f, -3.43f}, {0.6f, -1.12f, -3.43f}}, {0.16f, 0.16f, 0.06f});
}

// A flatbed: a load under a tarp strapped down behind the headboard, and crates at
// the back where the camera sees them.
ProceduralMesh trailer() {
  ProceduralMesh p;
  p.name = "trailer";
  p.paint = {0.86f, 0.86f, 0.84f, 1};
  p.shadow = true;
  MeshData& m = p.body;
  m.addBox({0, -0.92f, 0}, {2.5f, 0.22f, 9.0f}, {}, true);     // deck
  m.addBox({0, 0.2f, 4.42f}, {2.5f, 2.05f, 0.12f}, {}, true);  // headboard
  m.addBox({0, 0.32f, 1.45f}, {2.36f, 2.25f, 5.6f}, kTarp);
  for (int i = 0; i < 5; ++i) {
    const float z = -0.9f + 1.17f * static_cast<float>(i);
    m.addBox({0, 1.455f, z}, {2.38f, 0.02f, 0.07f}, {0.85f, 0.65f, 0.1f, 1});  // straps
    for (float x : {-1.19f, 1.19f}) m.addBox({x, 0.32f, z}, {0.02f, 2.25f, 0.07f}, {0.85f, 0.65f, 0.1f, 1});
  }
  for (float x : {-0.6f, 0.6f})
    for (int level = 0; level < 2; ++level) {
      const Vec3 c{x, -0.24f + 0.62f * static_cast<float>(level), -2.75f};
      m.addBox(c, {1.1f, 0.6f, 2.9f}, kCrate);
      m.addBox(c, {1.12f, 0.08f, 2.92f}, kDark);  // slats
    }
  m.addBox({0, -1.2f, -1.0f}, {1.0f, 0.22f, 7.0f}, kDark);
  for (float x : {-1.26f, 1.26f}) m.addBox({x, -0.92f, 0}, {0.03f, 0.14f, 8.8f}, {0.95f, 0.5f, 0.1f, 1});
  for (float x : {-0.9f, 0.9f}) {
    m.addBox({x, -1.15f, -4.56f}, {0.32f, 0.16f, 0.05f}, kTaillight);
    m.addBox({x * 0.6f, -1.15f, -4.56f}, {0.14f, 0.14f, 0.05f}, kReverseLens);
    m.addBox({x, -1.55f, 2.6f}, {0.12f, 0.9f, 0.12f}, kDark);  // landing legs
    m.addBox({x, -1.55f, -4.3f}, {0.5f, 0.6f, 0.03f}, kDark);  // mudflaps
  }
  m.addBox({0, -1.15f, -4.53f}, {2.5f, 0.1f, 0.06f}, kDark);  // rear bar under the lamps
  p.rearLights = {{-0.9f, -1.15f, -4.65f}, {0.9f, -1.15f, -4.65f}};
  p.wheel = wheelMesh(0.55f, 0.5f);
  for (float z : {-2.55f, -3.85f})
    for (float x : {-1.05f, 1.05f}) p.wheels.push_back({{x, -1.65f, z}, 0.55f, 0.5f, false});
  return p;
}

ProceduralMesh trailerBrakeLights() {
  return lamps("trailer.brake_lights", {{-0.9f, -1.15f, -4.57f}, {0.9f, -1.15f, -4.57f}}, {0.34f, 0.18f, 0.06f});
}
ProceduralMesh trailerReverseLights() {
  return lamps("trailer.reverse_lights", {{-0.54f, -1.15f, -4.57f}, {0.54f, -1.15f, -4.57f}}, {0.16f, 0.16f, 0.06f});
}

ProceduralMesh car() {
  ProceduralMesh p;
  p.name = "car";
  p.paint = {0.15f, 0.4f, 0.85f, 1};
  p.shadow = true;
  MeshData& m = p.body;
  m.addBox({0, -0.36f, 0}, {1.8f, 0.6f, 4.2f}, {}, true);
  m.addBox({0, 0.3f, -0.25f}, {1.6f, 0.72f, 2.2f}, {}, true);
  m.addBox({0, 0.26f, -0.25f}, {1.64f, 0.44f, 2.24f}, kGlass);
  for (float z : {2.12f, -2.12f}) m.addBox({0, -0.55f, z}, {1.84f, 0.24f, 0.1f}, kDark);
  m.addBox({0, -0.38f, 2.115f}, {0.8f, 0.14f, 0.03f}, kDark);  // grille
  for (float x : {-0.6f, 0.6f}) {
    m.addBox({x, -0.2f, 2.11f}, {0.36f, 0.15f, 0.04f}, kHeadlight, false, Shading::Unlit);
    m.addBox({x, -0.2f, -2.11f}, {0.36f, 0.15f, 0.04f}, kTaillight);
    m.addBox({x * 0.45f, -0.2f, -2.11f}, {0.12f, 0.1f, 0.04f}, kReverseLens);
    const float side = x < 0 ? -1.0f : 1.0f;
    for (float z : {1.35f, -1.3f}) addArch(m, side * 0.86f, -0.7f, z, 0.41f, 0.12f, kDark);
    addMirror(m, side * 0.8f, 0.12f, 0.82f, side, 0.2f, {0.06f, 0.16f, 0.16f});
  }
  p.headlights = {{-0.6f, -0.2f, 2.16f}, {0.6f, -0.2f, 2.16f}};
  p.rearLights = {{-0.6f, -0.2f, -2.17f}, {0.6f, -0.2f, -2.17f}};
  fourWheels(p, 1.56f, -0.7f, 1.35f, -1.3f, 0.34f, 0.26f);
  return p;
}

ProceduralMesh carBrakeLights() {
  return lamps("car.brake_lights", {{-0.6f, -0.2f, -2.12f}, {0.6f, -0.2f, -2.12f}}, {0.38f, 0.17f, 0.05f});
}
ProceduralMesh carReverseLights() {
  return lamps("car.reverse_lights", {{-0.27f, -0.2f, -2.12f}, {0.27f, -0.2f, -2.12f}}, {0.14f, 0.12f, 0.05f});
}

ProceduralMesh box() {
  ProceduralMesh p;
  p.name = "box";
  p.paint = {0.62f, 0.45f, 0.26f, 1};
  p.placement = MeshPlacement::ColliderBox;
  p.body.addBox({}, {1, 1, 1}, {}, true);
  // Slats: a crate, not a grey cube.
  for (float y : {-0.3f, 0.3f}) p.body.addBox({0, y, 0}, {1.02f, 0.08f, 1.02f}, kDark);
  return p;
}

ProceduralMesh barrier() {
  ProceduralMesh p;
  p.name = "barrier";
  p.paint = {0.85f, 0.1f, 0.08f, 1};
  MeshData& m = p.body;
  m.addBox({0, 0, 0}, {0.6f, 0.7f, 0.7f}, kDark);
  m.addBox({0, 0, -0.6f}, {0.45f, 0.45f, 0.5f}, kSteel);
  // The boom across the road, red and white, along +z from the hinge.
  for (int i = 0; i < 10; ++i)
    m.addBox({0, 0, 0.85f + i * 0.95f}, {0.16f, 0.22f, 0.95f}, {}, i % 2 == 0);
  m.addBox({0, 0, 9.9f}, {0.2f, 0.26f, 0.12f}, {1, 0.8f, 0.2f, 1}, false, Shading::Unlit);
  return p;
}

ProceduralMesh arrow() {
  ProceduralMesh p;
  p.name = "arrow";
  p.paint = {1.0f, 0.78f, 0.1f, 1};
  MeshData& m = p.body;
  m.addBox({0, 0.06f, -0.4f}, {0.7f, 0.12f, 1.6f}, {}, true);
  // The head: a wedge pointing along +z.
  m.addQuad({-0.02f, 0.12f, 1.6f}, {0.02f, 0.12f, 1.6f}, {0.9f, 0.12f, 0.4f},
            {-0.9f, 0.12f, 0.4f}, {}, Shading::Lit, true);
  return p;
}

ProceduralMesh quad() {
  ProceduralMesh p;
  p.name = "quad";
  p.paint = {1, 1, 1, 1};
  // Faces -z, towards a camera behind it.
  p.body.addQuad({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {},
                 Shading::Unlit, true, {0, 0}, {1, 1});
  return p;
}

ProceduralMesh deliveryMarker() {
  ProceduralMesh p;
  p.name = "delivery_marker";
  p.placement = MeshPlacement::Ground;
  p.transparent = true;
  MeshData& m = p.body;
  const Color glow{1.0f, 0.82f, 0.15f, 0.9f};
  m.addRing({0, 0.2f, 0}, 3.3f, 4.1f, 48, glow, Shading::Glow);
  m.addSoftDisc({0, 0.15f, 0}, 3.3f, 3.3f, 32, {1.0f, 0.85f, 0.3f, 0.35f});
  m.addCylinderY({0, 0, 0}, 5.0f, 90, 24, {1.0f, 0.75f, 0.2f, 0.16f}, Shading::Glow, false, 0.0f);
  m.addCylinderY({0, 0, 0}, 2.2f, 140, 20, {1.0f, 0.8f, 0.2f, 0.45f}, Shading::Glow, false, 0.0f);
  m.addCylinderY({0, 0, 0}, 0.55f, 160, 12, {1.0f, 0.95f, 0.7f, 0.7f}, Shading::Glow, false,
                 0.05f);
  return p;
}

// A flat disc a little wider than its box's footprint (scaled to it), in rings so
// that the surface has vertices to ripple. The terrain raises a level rim round
// every pond under its edge: the water meets the shore all round.
ProceduralMesh water() {
  ProceduralMesh p;
  p.name = "water";
  p.placement = MeshPlacement::ColliderWater;
  p.transparent = true;
  p.paint = {0.15f, 0.42f, 0.62f, 0.78f};
  constexpr float kReach = 0.79f;  // of the footprint: a square box's corners lie inside
  constexpr int kRings = 4, kSegments = 32;
  for (int ring = 0; ring < kRings; ++ring)
    p.body.addRing({}, std::max(0.001f, kReach * static_cast<float>(ring) / kRings),
                   kReach * static_cast<float>(ring + 1) / kRings, kSegments, p.paint, Shading::Water);
  return p;
}

}  // namespace

const MeshLibrary& MeshLibrary::shared() {
  static const MeshLibrary library;
  return library;
}

MeshLibrary::MeshLibrary() {
  using Maker = ProceduralMesh (*)();
  for (Maker make : {truck, trailer, car, box, barrier, arrow, quad, deliveryMarker, water,
                     truckBrakeLights, truckReverseLights, trailerBrakeLights,
                     trailerReverseLights, carBrakeLights, carReverseLights}) {
    meshes_.push_back(make());
    ProceduralMesh& p = meshes_.back();
    // Painted vertices take each instance's colour on the GPU.
    p.body.computeBounds();
  }
  for (ProceduralMesh& p : sceneryMeshes()) meshes_.push_back(std::move(p));
  for (ProceduralMesh& p : meshes_) {
    p.brakeLights = find(p.name + ".brake_lights");
    p.reverseLights = find(p.name + ".reverse_lights");
  }
  box_ = find("box");
  materials_ = {
      {"default", {1, 1, 1, 1}, true, false, false, TextureKind::None},
      {"truck", {0.85f, 0.2f, 0.12f, 1}, false, false, false, TextureKind::None},
      {"traffic", {1, 1, 1, 1}, false, true, false, TextureKind::None},
      {"props", {1, 1, 1, 1}, true, false, false, TextureKind::None},
      {"menu_background", {1, 1, 1, 1}, false, false, false, TextureKind::MenuBackground},
      {"marker", {1, 1, 1, 1}, true, false, true, TextureKind::None},
      {"water", {0.15f, 0.42f, 0.62f, 0.78f}, false, false, true, TextureKind::None},
  };
  default_ = 0;
}

int MeshLibrary::find(std::string_view name) const {
  for (size_t i = 0; i < meshes_.size(); ++i)
    if (meshes_[i].name == name) return static_cast<int>(i);
  return -1;
}

int MeshLibrary::materialIndex(std::string_view name) const {
  for (size_t i = 0; i < materials_.size(); ++i)
    if (materials_[i].name == name) return static_cast<int>(i);
  return -1;
}

Color paletteColor(std::string_view name) {
  static constexpr Color kPalette[] = {
      {0.8f, 0.12f, 0.1f, 1},  {0.12f, 0.35f, 0.8f, 1}, {0.95f, 0.95f, 0.92f, 1},
      {0.1f, 0.1f, 0.12f, 1},  {0.2f, 0.6f, 0.3f, 1},   {0.95f, 0.7f, 0.1f, 1},
      {0.55f, 0.56f, 0.6f, 1}, {0.45f, 0.15f, 0.5f, 1},
  };
  uint32_t h = 2166136261u;  // FNV-1a: stable across runs and platforms
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return kPalette[h % (sizeof(kPalette) / sizeof(kPalette[0]))];
}

namespace {

struct Rgb {
  float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// How much of the pixel row at `y` (pixels, its centre) lies below an edge at `edge`
// pixels crossing the column at `slope` pixels a pixel: the band's share of it, so
// that edges shade through intermediate colours instead of stepping.
float below(float y, float edge, float slope) {
  const float distance = (y - edge) / std::sqrt(1 + slope * slope);
  return std::clamp(distance + 0.5f, 0.0f, 1.0f);
}

}  // namespace

Image makeMenuBackground(int width, int height) {
  Image img(width, height);
  constexpr float kTau = 6.28318530718f;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Whole periods across the width, so the picture tiles as it scrolls. Heights and
  // slopes in pixels, per column.
  auto far = [&](float fx) {
    return h * (0.52f + 0.05f * std::sin(fx * kTau * 2) + 0.03f * std::sin(fx * kTau * 5 + 1));
  };
  auto farSlope = [&](float fx) {
    return h / w * kTau * (0.1f * std::cos(fx * kTau * 2) + 0.15f * std::cos(fx * kTau * 5 + 1));
  };
  auto near = [&](float fx) {
    return h * (0.64f + 0.04f * std::sin(fx * kTau * 3 + 2) + 0.02f * std::sin(fx * kTau * 7));
  };
  auto nearSlope = [&](float fx) {
    return h / w * kTau * (0.12f * std::cos(fx * kTau * 3 + 2) + 0.14f * std::cos(fx * kTau * 7));
  };
  const Rgb kRoad{0.24f, 0.24f, 0.25f}, kLine{0.92f, 0.92f, 0.9f};
  for (int x = 0; x < width; ++x) {
    const float fx = (static_cast<float>(x) + 0.5f) / w;
    const float farY = far(fx), nearY = near(fx), farK = farSlope(fx), nearK = nearSlope(fx);
    // The road's dashes: their ends shaded by the share of the column they cover.
    const float dashPhase = std::fmod(fx * 16, 1.0f), dashPx = 16 / w;
    const float dash = std::clamp((0.5f - dashPhase) / dashPx + 0.5f, 0.0f, 1.0f) *
                       std::clamp(dashPhase / dashPx + 0.5f, 0.0f, 1.0f);
    for (int y = 0; y < height; ++y) {
      const float py = static_cast<float>(y) + 0.5f, fy = py / h;  // 0 top
      // Sky, paler towards the horizon; far hills hazy, darker at their foot; near
      // hills and the verge greener; then the road and the grass below it.
      const float t = std::min(fy / (farY / h), 1.0f);
      Rgb c{0.32f + 0.55f * t, 0.55f + 0.35f * t, 0.9f + 0.05f * t};
      const float farDepth = std::clamp((py - farY) / (nearY - farY + 1), 0.0f, 1.0f);
      c = mix(c, mix(Rgb{0.42f, 0.6f, 0.52f}, Rgb{0.3f, 0.5f, 0.38f}, farDepth), below(py, farY, farK));
      const float nearDepth = std::clamp((fy - nearY / h) / (0.78f - nearY / h), 0.0f, 1.0f);
      c = mix(c, mix(Rgb{0.36f, 0.66f, 0.3f}, Rgb{0.28f, 0.58f, 0.26f}, nearDepth), below(py, nearY, nearK));
      c = mix(c, kRoad, below(py, 0.78f * h, 0) * (1 - below(py, 0.94f * h, 0)));
      const float edges = below(py, 0.78f * h, 0) * (1 - below(py, 0.795f * h, 0)) +
                          below(py, 0.925f * h, 0) * (1 - below(py, 0.94f * h, 0));
      c = mix(c, kLine, std::min(edges, 1.0f));
      c = mix(c, kLine, below(py, 0.852f * h, 0) * (1 - below(py, 0.868f * h, 0)) * dash);
      c = mix(c, Rgb{0.28f, 0.56f, 0.26f}, below(py, 0.94f * h, 0));
      uint8_t* p = img.at(x, y);
      p[0] = toByte(c.r), p[1] = toByte(c.g), p[2] = toByte(c.b), p[3] = 255;
    }
  }
  return img;
}

}  // namespace engine
