#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/object_ref.h"
#include "engine/render/frame_view.h"

namespace engine {

class Engine;
class GameObject;
class MeshLibrary;
class Physics;
class Terrain;
struct ProceduralMesh;
struct RoadNetwork;

// What the vehicles make besides their bodies, shaped anew each frame into the
// frame view: dust behind wheels on gravel and bare ground, exhaust puffs from the
// stacks (more with throttle), a splash where a vehicle drives into water, sparks
// at a hard contact, the glow of head and brake lights, and the rear lamps lit by
// the inputs. Particles are born on fixed slots of scene time and placed from their
// birth by formula, so the same run draws the same particles; a frozen scene holds
// them still. At most kCapacity live at once (the oldest give way); no allocation
// once the buffers have grown.
class VehicleEffects {
 public:
  static constexpr int kCapacity = 640;

  explicit VehicleEffects(const MeshLibrary& library);

  // A new scene: its roads tell gravel from asphalt; with no terrain, no dust.
  void reset(const RoadNetwork* roads, const Terrain* terrain);
  // One drawn vehicle (a mesh with wheels) at its drawn pose: its lamps go into the
  // view now, its emitters are fed at finish().
  void addVehicle(const GameObject& object, const ProceduralMesh& mesh, const Mat4& world,
                  FrameView& view);
  // After every vehicle: births since the last frame, then every particle shaped
  // facing the camera into view.particles.
  void finish(Engine& engine, FrameView& view);

  // Whether wheels raise dust at a point: on gravel or bare ground, not on asphalt
  // nor off the terrain.
  bool dusty(float x, float z) const;
  int live() const { return live_; }

 private:
  enum class Kind : uint8_t { Dust, Exhaust, Droplet, Ring, Spark, Debris };
  struct Particle {
    Vec3 origin, velocity;
    float birth = 0, life = 1, size = 0.3f, grow = 0, gravity = 0;
    Color color{};
    Kind kind = Kind::Dust;
  };
  struct Vehicle {
    const GameObject* object = nullptr;
    const ProceduralMesh* mesh = nullptr;
    Mat4 world;
    Vec3 velocity{};
    float throttle = 0;
    bool lit = false;
  };
  struct Memory {  // what a vehicle was last frame, for its emitters' phases and speed
    ObjectRef object;
    Vec3 position{};
    float speed = 0, dustPhase = 0, exhaustPhase = 0;
    bool seen = false;
  };

  void emit(const Particle& p);
  void splash(Vec3 at, float speed, float time, uint64_t seed);
  void sparks(Vec3 at, float speed, float time, uint64_t seed);
  void glow(FrameView& view, Vec3 at, float size, Color color) const;
  void shape(FrameView& view, const Particle& p, float age) const;
  void notes(Engine& engine, float time);
  Memory& memoryOf(const GameObject& object);

  const MeshLibrary& library_;
  std::vector<Particle> particles_;  // a ring of kCapacity
  int next_ = 0, live_ = 0;
  std::array<Vehicle, 16> vehicles_{};
  size_t vehicleCount_ = 0;
  std::array<Memory, 16> memory_{};
  std::vector<uint8_t> surface_;  // dust per cell of cell_ m: 1 bare or gravel, 0 asphalt
  float cell_ = 2;
  int cellsX_ = 0, cellsZ_ = 0;
  float originX_ = 0, originZ_ = 0;
  bool ground_ = false;
  float lastTime_ = -1;
  uint64_t noteSeen_ = 0;
  Vec3 cameraRight_{1, 0, 0}, cameraUp_{0, 1, 0};
};

}  // namespace engine
