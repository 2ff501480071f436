#pragma once

#include <string>

#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/physics/vehicle_controller.h"  // simulated by the physics, beside Hitch

namespace engine {

class Registry;
class MinimapSystem;

// The vehicle-following camera: stays behind its target at `distance`, `height`
// above it, smoothed, looking at it; switches target at once (and jumps along when
// the target is placed far away).
class VehicleCamera final : public Component {
 public:
  static constexpr const char* kTypeName = "VehicleCamera";

  ObjectRef target;
  float distance = 10;
  float height = 5;
  float smoothing = 5;  // 1/s

  // Step 7 of the frame.
  void follow(float dt);

 private:
  GameObject* followed_ = nullptr;  // the target of the last follow, to see a change
  uint32_t followedGeneration_ = 0;
  Vec3 heading_{0, 0, 1};
};

// A vehicle's marker on the minimap.
class MinimapIcon : public Component {
 public:
  static constexpr const char* kTypeName = "MinimapIcon";
  bool visible = true;
  std::string picture = "map.truck";  // drawn where it stands on the map
  // A goal rather than a vehicle: `picture` where it lies on the map, and from the
  // map's edge `pointerPicture` turned towards it while it lies beyond.
  bool pointer = false;
  std::string pointerPicture = "map.pointer";

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class MinimapSystem;
  ComponentRef<MinimapSystem> system_;
};

// The minimap: centred on what it follows, turned with its heading; knows where
// each icon stands on it and whether it shows. The window build draws it.
class MinimapSystem : public Component {
 public:
  static constexpr const char* kTypeName = "MinimapSystem";
  ObjectRef target;
  float range = 150;             // m from the centre to the map's edge
  bool rotateWithTarget = true;  // the target's heading points up

  struct Marker {
    ComponentRef<MinimapIcon> icon;
    Vec3 position;     // world
    Vec2 mapPosition;  // -1..1 across the map, y up; beyond 1 off the map
    float heading = 0; // degrees on the map, 0 up, clockwise
    bool visible = false;  // icon shown, active and on the map
  };

  // The world point the map is centred on and its heading (degrees about y).
  Vec3 center() const { return center_; }
  float heading() const { return heading_; }
  const std::vector<Marker>& markers() const { return markers_; }
  // Recomputes the centre and the markers (Update does, every frame).
  void refresh();

  void Awake() override;
  void Update() override;

 private:
  friend class MinimapIcon;
  void add(MinimapIcon& icon);
  void remove(MinimapIcon& icon);
  std::vector<Marker> markers_;
  Vec3 center_{};
  float heading_ = 0;
};

// Registers VehicleCamera, MinimapSystem and MinimapIcon (VehicleController is
// registered with the physics that simulates it).
void registerVehicleComponents(Registry& registry);

}  // namespace engine
