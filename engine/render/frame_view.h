#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/vec.h"
#include "engine/render/camera_view.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/mesh.h"
#include "engine/render/render_math.h"

namespace engine {

class MeshLibrary;
class RoadMesh;
class TerrainMesh;

// Which part of a library mesh an instance draws.
enum class MeshPart : uint8_t { Body, Wheel };

// A mesh of the library as the backends know it: created on the GPU once, drawn by
// handle. `mesh` indexes MeshLibrary::mesh().
struct MeshHandle {
  int mesh = 0;
  MeshPart part = MeshPart::Body;
  friend bool operator==(MeshHandle, MeshHandle) = default;
};

// How much the world draws: "low" leaves out shadows and smoothing and thins the
// scenery, for slow machines.
enum class GraphicsDetail : uint8_t { Low, High };

enum class DrawPass : uint8_t {
  Solid,     // depth-tested and written, back faces culled
  Textured,  // a backdrop with its material's texture
  Blended,   // after everything solid, in the order given
};

// One drawn copy of a mesh: where it stands this frame (between the last two physics
// steps), the colour its painted vertices take, and its material.
struct DrawInstance {
  Mat4 world;
  MeshHandle mesh;
  int material = 0;  // MeshLibrary::material()
  DrawPass pass = DrawPass::Solid;
  Color paint{1, 1, 1, 1};
  Vec2 uvOffset{};
};

// Ground that is an asset of the scene: built once per scene, uploaded once. The
// version changes whenever either is rebuilt (unique across every builder).
struct GroundView {
  const TerrainMesh* terrain = nullptr;  // null or empty: none
  const RoadMesh* roads = nullptr;
  uint64_t version = 0;
};

// Everything one frame draws, as plain data: produced at the end of the engine's
// frame, read by the backends without any look at the scene's objects.
struct FrameView {
  int width = 0, height = 0;
  bool hasCamera = false;
  CameraView camera;
  float fogDensity = 0;  // 0 in scenes without terrain (the menus)
  float time = 0;        // seconds of scene time, for what moves by itself (ripples)
  GraphicsDetail detail = GraphicsDetail::High;
  const MeshLibrary* library = nullptr;
  std::vector<DrawInstance> instances;
  // What is shaped anew every frame: blob shadows laid on the ground, and particles
  // facing the camera. Already in world space.
  MeshData shadows, particles;
  GroundView ground;
  // The 2D layer over the world, in draw order; may be null (nothing over it).
  const DrawList2D* overlay = nullptr;
  const TextureSet* textures = nullptr;

  void clearFrame() {
    instances.clear();
    shadows.clear();
    particles.clear();
  }
};

}  // namespace engine
