#include "engine/render/mesh_library.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace engine {

namespace {

constexpr Color kTyre{0.08f, 0.08f, 0.09f, 1};
constexpr Color kRim{0.72f, 0.73f, 0.75f, 1};
constexpr Color kDark{0.16f, 0.16f, 0.18f, 1};
constexpr Color kChrome{0.78f, 0.8f, 0.82f, 1};
constexpr Color kGlass{0.16f, 0.24f, 0.32f, 1};
constexpr Color kHeadlight{1.0f, 0.96f, 0.78f, 1};
constexpr Color kTaillight{0.95f, 0.08f, 0.05f, 1};

MeshData wheelMesh(float radius, float width) {
  MeshData m;
  m.addCylinderX({}, radius, width, 14, kTyre, kRim);
  // A rim a little proud of the tyre on both sides.
  m.addCylinderX({}, radius * 0.55f, width + 0.04f, 10, kRim, kDark);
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
  m.addBox({0, -0.98f, 3.58f}, {2.5f, 0.36f, 0.22f}, kDark);
  m.addBox({0, -0.35f, 3.52f}, {1.4f, 0.62f, 0.05f}, kChrome);
  for (float x : {-0.95f, 0.95f}) {
    m.addBox({x, -0.6f, 3.54f}, {0.42f, 0.24f, 0.05f}, kHeadlight, false, Shading::Unlit);
    m.addBox({x, -1.15f, 1.0f}, {0.5f, 0.5f, 1.1f}, kChrome);  // tanks
    m.addBox({x, -0.95f, -2.1f}, {0.62f, 0.08f, 1.4f}, kDark);  // mudguards
    m.addBox({x, -1.12f, -3.42f}, {0.32f, 0.16f, 0.05f}, kTaillight, false, Shading::Unlit);
  }
  m.addBox({0, 1.85f, 3.2f}, {1.2f, 0.12f, 0.1f}, {1, 0.75f, 0.2f, 1}, false, Shading::Unlit);
  m.addBox({0, -1.02f, -1.8f}, {1.6f, 0.14f, 1.6f}, kDark);  // fifth wheel
  m.addCylinderY({-1.15f, -0.8f, 1.2f}, 0.09f, 2.9f, 8, kChrome);
  m.addCylinderY({1.15f, -0.8f, 1.2f}, 0.09f, 2.9f, 8, kChrome);
  fourWheels(p, 2.1f, -1.55f, 2.3f, -2.1f, 0.55f, 0.5f);
  return p;
}

ProceduralMesh trailer() {
  ProceduralMesh p;
  p.name = "trailer";
  p.paint = {0.86f, 0.86f, 0.84f, 1};
  p.shadow = true;
  MeshData& m = p.body;
  m.addBox({0, 0.25f, 0}, {2.5f, 2.6f, 9.0f}, {}, true);
  // Roof bows and a rail along each edge: the long roof is what the camera sees most.
  for (int i = 0; i < 9; ++i)
    m.addBox({0, 1.56f, -4.0f + i * 1.0f}, {2.4f, 0.03f, 0.08f}, {0.62f, 0.63f, 0.65f, 1});
  for (float x : {-1.22f, 1.22f}) m.addBox({x, 1.57f, 0}, {0.08f, 0.05f, 9.0f}, {0.55f, 0.56f, 0.58f, 1});
  m.addBox({0, 0.25f, 4.52f}, {2.5f, 2.6f, 0.04f}, {0.7f, 0.7f, 0.72f, 1});  // front wall
  m.addBox({0, -1.2f, -1.0f}, {1.0f, 0.22f, 7.0f}, kDark);
  m.addBox({0, 0.25f, -4.52f}, {2.3f, 2.4f, 0.04f}, {0.7f, 0.7f, 0.72f, 1});
  for (float x : {-1.26f, 1.26f}) {
    m.addBox({x, -0.7f, 0}, {0.03f, 0.16f, 8.8f}, {0.95f, 0.5f, 0.1f, 1});
    m.addBox({x, 1.2f, 0}, {0.03f, 0.5f, 6.0f}, {0.15f, 0.35f, 0.7f, 1});  // livery
  }
  for (float x : {-0.9f, 0.9f}) {
    m.addBox({x, -0.9f, -4.56f}, {0.32f, 0.16f, 0.05f}, kTaillight, false, Shading::Unlit);
    m.addBox({x, -1.55f, 2.6f}, {0.12f, 0.9f, 0.12f}, kDark);  // landing legs
    m.addBox({x, -1.55f, -4.3f}, {0.5f, 0.6f, 0.03f}, kDark);  // mudflaps
  }
  p.wheel = wheelMesh(0.55f, 0.5f);
  for (float z : {-2.55f, -3.85f})
    for (float x : {-1.05f, 1.05f}) p.wheels.push_back({{x, -1.65f, z}, 0.55f, 0.5f, false});
  return p;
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
  for (float x : {-0.6f, 0.6f}) {
    m.addBox({x, -0.2f, 2.11f}, {0.36f, 0.15f, 0.04f}, kHeadlight, false, Shading::Unlit);
    m.addBox({x, -0.2f, -2.11f}, {0.36f, 0.15f, 0.04f}, kTaillight, false, Shading::Unlit);
  }
  fourWheels(p, 1.56f, -0.7f, 1.35f, -1.3f, 0.34f, 0.26f);
  return p;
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
  m.addBox({0, 0, -0.6f}, {0.45f, 0.45f, 0.5f}, {0.3f, 0.3f, 0.32f, 1});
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

ProceduralMesh water() {
  ProceduralMesh p;
  p.name = "water";
  p.placement = MeshPlacement::ColliderWater;
  p.transparent = true;
  p.paint = {0.15f, 0.42f, 0.62f, 0.78f};
  p.body.addQuad({-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {},
                 Shading::Water, true);
  return p;
}

}  // namespace

const MeshLibrary& MeshLibrary::shared() {
  static const MeshLibrary library;
  return library;
}

MeshLibrary::MeshLibrary() {
  using Maker = ProceduralMesh (*)();
  for (Maker make : {truck, trailer, car, box, barrier, arrow, quad, deliveryMarker, water}) {
    meshes_.push_back(make());
    ProceduralMesh& p = meshes_.back();
    // Painted vertices take each instance's colour on the GPU.
    p.body.computeBounds();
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

Image makeMenuBackground(int width, int height) {
  Image img(width, height);
  constexpr float kTau = 6.28318530718f;
  for (int y = 0; y < height; ++y) {
    float fy = static_cast<float>(y) / static_cast<float>(height);  // 0 top
    for (int x = 0; x < width; ++x) {
      float fx = static_cast<float>(x) / static_cast<float>(width);
      // Whole periods across the width, so the picture tiles as it scrolls.
      float far = 0.52f + 0.05f * std::sin(fx * kTau * 2) + 0.03f * std::sin(fx * kTau * 5 + 1);
      float near = 0.64f + 0.04f * std::sin(fx * kTau * 3 + 2) + 0.02f * std::sin(fx * kTau * 7);
      float r, g, b;
      if (fy < far) {
        float t = fy / far;
        r = 0.32f + 0.55f * t, g = 0.55f + 0.35f * t, b = 0.9f + 0.05f * t;
      } else if (fy < near) {
        r = 0.33f, g = 0.55f, b = 0.42f;
      } else if (fy < 0.78f) {
        r = 0.3f, g = 0.62f, b = 0.28f;
      } else if (fy < 0.94f) {
        r = g = b = 0.24f;
        bool edge = fy < 0.795f || fy > 0.925f;
        bool dash = std::abs(fy - 0.86f) < 0.008f && std::fmod(fx * 16, 1.0f) < 0.5f;
        if (edge || dash) r = g = b = 0.92f;
      } else {
        r = 0.28f, g = 0.56f, b = 0.26f;
      }
      uint8_t* p = img.at(x, y);
      p[0] = toByte(r), p[1] = toByte(g), p[2] = toByte(b), p[3] = 255;
    }
  }
  return img;
}

}  // namespace engine
