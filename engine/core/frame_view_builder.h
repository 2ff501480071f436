#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/scenery_view.h"
#include "engine/core/vehicle_effects.h"
#include "engine/objects/object_ref.h"
#include "engine/render/frame_view.h"
#include "engine/render/mesh_library.h"
#include "engine/render/road_mesh.h"
#include "engine/render/terrain_mesh.h"

namespace engine {

class Collider;
class Component;
class Engine;
class GameObject;
class Hitch;
class Log;
class MeshRenderer;
class RigidBody;
class VehicleController;
class Scenery;
class Terrain;
struct Material;

// Takes the frame's snapshot of the running scene for the backends: the camera,
// every drawn mesh as an instance of the library (bodies between their last two
// fixed steps by `alpha`, wheels where the physics put them), the shadows and
// particles, and the scene's ground, built once per scene. The only part of the
// engine that walks the scene for drawing.
class FrameViewBuilder {
 public:
  explicit FrameViewBuilder(Log& log);

  const FrameView& build(Engine& engine, int width, int height, float alpha,
                         const DrawList2D* overlay = nullptr, const TextureSet* textures = nullptr);
  const FrameView& view() const { return view_; }
  // Kept from frame to frame until changed (the player's graphics setting).
  void setDetail(GraphicsDetail detail) { view_.detail = detail; }

  // The pose an object is drawn at this frame (interpolated when a body moves it).
  Mat4 drawnMatrix(const GameObject& object) const;

  // Degrees the follow camera's view is raised above its aim at the vehicle, so
  // that the vehicle sits below the centre with the road ahead in view.
  static constexpr float kFollowPitchUp = 12;

 private:
  struct Resolved {
    const MeshRenderer* renderer = nullptr;
    uint64_t serial = 0;
    std::string mesh, material;
    int meshIndex = 0, materialIndex = 0;
    Color paint{};
    Material* shared = nullptr;
    // The object's parts its drawing reads, looked up again whenever any object
    // gained or lost a component or changed parent.
    uint64_t structure = ~0ull;
    const Collider* collider = nullptr;
    const RigidBody* ownBody = nullptr;  // on the object itself
    const RigidBody* mover = nullptr;    // the nearest on it or above it
    const VehicleController* vehicle = nullptr;
    const Hitch* hitch = nullptr;
  };
  struct Pose {
    uint64_t serial = 0;
    Vec3 previous{}, current{};
    Quat previousRotation{}, currentRotation{};
    Mat4 correction;  // drawn pose times the inverse of the pose now
    bool moving = false;
  };

  void trackScene(Engine& engine);
  GroundFeatures groundFeatures(Engine& engine);
  void updatePoses(Engine& engine, float alpha);
  bool pickCamera(int width, int height);
  void trackComponents(Engine& engine);
  const Resolved& resolve(const MeshRenderer& renderer, uint64_t structure, size_t slot);
  void addRenderer(const MeshRenderer& renderer, uint64_t structure, size_t slot);
  void addWheels(const GameObject& object, const Resolved& res, const ProceduralMesh& mesh,
                 const Mat4& world);
  void addShadow(const ProceduralMesh& mesh, const Mat4& world);
  void addParticles(double time, const GameObject& object);
  float groundUnder(Vec3 p, float fallback) const;
  const Pose* poseOf(const GameObject& object) const;
  const Pose* poseOfBody(const RigidBody* body) const;
  Mat4 drawnMatrix(const GameObject& object, const RigidBody* mover) const;
  Mat4 worldMatrix(const GameObject& object) const;

  Log& log_;
  const MeshLibrary& library_;
  FrameView view_;
  TerrainMesh terrain_;
  RoadMesh roads_;
  ComponentRef<Terrain> terrainRef_;
  SceneryView scenery_;
  ComponentRef<Scenery> sceneryRef_;
  std::string sceneName_{'\0'};  // matches no scene: the first build looks
  uint64_t lastFrame_ = ~0ull;
  // The engine's lists of what this builder reads, kept by the engine as the scene
  // changes: meshes and particles (in the walk's order), bodies, cameras.
  const std::vector<Component*>* drawn_ = nullptr;
  const std::vector<Component*>* bodies_ = nullptr;
  const std::vector<Component*>* cameras_ = nullptr;
  // By the renderer's place in the engine's list of drawn components: found again
  // only where that place holds another renderer (the list changed).
  std::vector<Resolved> resolved_;
  std::unordered_map<const RigidBody*, Pose> poses_;
  std::unordered_set<std::string> reported_;
  VehicleEffects effects_;
};

}  // namespace engine
