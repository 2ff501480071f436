#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/objects/object_ref.h"
#include "engine/render/camera_view.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_library.h"
#include "engine/render/terrain_mesh.h"

namespace engine {

class Engine;
class GameObject;
class Log;
class MeshRenderer;
class RigidBody;
class Terrain;
struct Material;

// Everything of the 3D world one frame draws, gathered from the scene without any
// GL: the view, the terrain and roads (rebuilt when the scene's terrain changes),
// and the scene's meshes pre-transformed into a few batches (solid, ground shadows,
// blended, textured) so that a backend draws each with one call. Bodies moved by
// the physics are drawn between their last two fixed steps by `alpha`.
class SceneBatch {
 public:
  explicit SceneBatch(Log& log);

  void build(Engine& engine, int width, int height, float alpha);

  struct TexturedDraw {
    TextureKind texture = TextureKind::None;
    uint32_t firstIndex = 0, indexCount = 0;
    Vec2 uvOffset{};
  };

  bool hasView() const { return hasView_; }
  const CameraView& view() const { return view_; }
  const MeshData& solid() const { return solid_; }
  const MeshData& shadows() const { return shadows_; }
  const MeshData& blended() const { return blended_; }
  const MeshData& textured() const { return textured_; }
  const std::vector<TexturedDraw>& texturedDraws() const { return texturedDraws_; }
  const TerrainMesh& terrain() const { return terrain_; }
  const MeshData& roads() const { return roads_; }
  // Bumped whenever terrain() or roads() is rebuilt, for a backend's upload.
  uint64_t groundVersion() const { return groundVersion_; }
  // 0 in scenes without terrain (the menus): no fog there.
  float fogDensity() const { return terrain_.empty() ? 0.0f : 1.0f / 700.0f; }
  const MeshLibrary& library() const { return library_; }

  // The pose an object is drawn at this frame (interpolated when a body moves it).
  Mat4 drawnMatrix(const GameObject& object) const;

  // Degrees the follow camera's view is raised above its aim at the vehicle, so
  // that the vehicle sits below the centre with the road ahead in view.
  static constexpr float kFollowPitchUp = 12;

 private:
  struct Resolved {
    uint64_t serial = 0;
    std::string mesh, material;
    int meshIndex = 0, materialIndex = 0;
    Color paint{};
    Material* shared = nullptr;
  };
  struct Pose {
    uint64_t serial = 0;
    uint64_t frame = 0;
    Vec3 previous{}, current{};
    Quat previousRotation{}, currentRotation{};
    Mat4 correction;  // drawn pose times the inverse of the pose now
    bool moving = false;
  };
  struct Spin {
    uint64_t serial = 0;
    Vec3 last{};
    float angle = 0;  // radians
  };

  void trackScene(Engine& engine);
  void updatePoses(Engine& engine, float alpha);
  bool pickCamera(Engine& engine, int width, int height);
  const Resolved& resolve(const MeshRenderer& renderer);
  void drawRenderer(Engine& engine, const MeshRenderer& renderer);
  void drawWheels(const GameObject& object, const ProceduralMesh& mesh, const Mat4& world);
  void drawShadow(const GameObject& object, const ProceduralMesh& mesh, const Mat4& world);
  void drawParticles(Engine& engine, const GameObject& object);
  void appendMesh(MeshData& out, const MeshData& mesh, const Mat4& world, Color paint);
  float groundUnder(Vec3 p, float fallback) const;
  const Pose* poseOf(const GameObject& object) const;
  Mat4 worldMatrix(const GameObject& object) const;

  Log& log_;
  MeshLibrary library_;
  bool hasView_ = false;
  CameraView view_;
  MeshData solid_, shadows_, blended_, textured_;
  std::vector<TexturedDraw> texturedDraws_;
  TerrainMesh terrain_;
  MeshData roads_;
  uint64_t groundVersion_ = 0;
  const Engine* engine_ = nullptr;
  ComponentRef<Terrain> terrainRef_;
  std::string sceneName_;
  uint64_t lastFrame_ = ~0ull;
  std::unordered_map<const MeshRenderer*, Resolved> resolved_;
  std::unordered_map<const RigidBody*, Pose> poses_;
  std::unordered_map<const GameObject*, Spin> spins_;
  std::unordered_set<std::string> reported_;
};

}  // namespace engine
