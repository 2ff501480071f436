#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vec.h"
#include "engine/render/image.h"
#include "engine/render/mesh.h"

namespace engine {

// Where a wheel sits on a vehicle mesh, local to the object.
struct WheelSlot {
  Vec3 position;
  float radius = 0.5f;
  float width = 0.4f;
  bool steers = false;
};

// How the frame view places a mesh beyond the object's transform.
enum class MeshPlacement : uint8_t {
  Transform,      // the object's transform as it is
  ColliderBox,    // scaled to the object's box collider (the obstacle)
  ColliderWater,  // a flat surface over the box collider's footprint at the object's height
  Ground,         // stood on the terrain under the object (the delivery marker)
};

// A mesh built in code from primitives: its static body and, for vehicles, one
// wheel (centred at the origin, axle along x) drawn at each slot.
struct ProceduralMesh {
  std::string name;
  MeshData body;
  MeshData wheel;
  std::vector<WheelSlot> wheels;
  Color paint{0.7f, 0.7f, 0.7f, 1};  // body colour under the "default" material
  MeshPlacement placement = MeshPlacement::Transform;
  bool shadow = false;       // a blob shadow under it
  bool transparent = false;  // drawn blended after everything solid
  // Where the frame's effects attach, local to the mesh: the exhaust stacks' tops, the
  // headlights' lenses and the rear lights' (for their glow).
  std::vector<Vec3> exhausts, headlights, rearLights;
  // Meshes of the rear lamps lit by the vehicle's inputs, drawn over the dim lenses of
  // the body only while lit (-1: none). Named "<mesh>.brake_lights", "<mesh>.reverse_lights".
  int brakeLights = -1, reverseLights = -1;
};

enum class TextureKind : uint8_t { None, MenuBackground };

struct MaterialStyle {
  std::string name;
  Color paint{1, 1, 1, 1};
  bool usesMeshPaint = true;  // keep the mesh's own body colour
  bool palette = false;       // pick the body colour from a palette by object name
  bool transparent = false;
  TextureKind texture = TextureKind::None;
};

// The table of meshes and materials the scenes name. Built once.
class MeshLibrary {
 public:
  MeshLibrary();
  // The one table every scene draws from, built on first use and never changed, so
  // that a backend creates its meshes on the GPU once per process.
  static const MeshLibrary& shared();
  // Index of the mesh of that name, or -1.
  int find(std::string_view name) const;
  int materialIndex(std::string_view name) const;
  const ProceduralMesh& mesh(int index) const { return meshes_[static_cast<size_t>(index)]; }
  const MaterialStyle& material(int index) const { return materials_[static_cast<size_t>(index)]; }
  int fallbackMesh() const { return box_; }
  int defaultMaterial() const { return default_; }
  size_t meshCount() const { return meshes_.size(); }

 private:
  std::vector<ProceduralMesh> meshes_;
  std::vector<MaterialStyle> materials_;
  int box_ = 0, default_ = 0;
};

// A body colour from a small palette, chosen by a stable hash of the name.
Color paletteColor(std::string_view name);

// The main menu's background picture: a sky over hills and a road, tiling
// left to right so that it can scroll.
Image makeMenuBackground(int width, int height);

}  // namespace engine
