#pragma once

#include <cstdint>

#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/packages/ui.h"
#include "engine/physics/bodies.h"
#include "engine/roads/road_network.h"

class GamePlayScript;

// Puts the driven vehicle back on its road when it cannot go on: after
// `tippedSeconds` on its side or roof, or `stuckSeconds` pushing against the berm
// round the map's edge, it stands upright on the nearest point of its leg's road,
// facing along it, at rest, and the screen flashes black and clears (a short fade).
// resetVehicle does the same at once (the pause menu's "reset vehicle").
class VehicleRecovery : public engine::Component {
 public:
  static constexpr const char* kTypeName = "VehicleRecovery";

  engine::ComponentRef<GamePlayScript> gamePlayScript;
  engine::ComponentRef<engine::UIImage> fadeImage;  // the full-screen black image
  engine::ComponentRef<engine::Terrain> terrain;
  float tippedSeconds = 3;   // s on its side or roof
  float stuckSeconds = 3;    // s pushing against the edge berm without moving
  float edgeMargin = 25;     // m from the map's edge where the berm holds a vehicle
  float fadeSeconds = 0.6f;  // s the screen takes to clear after a reset
  float tipped = 0;          // s on its side so far
  float stuck = 0;           // s held at the edge so far
  int32_t resets = 0;        // vehicles put back this run

  void Start() override;
  void Update() override;

  // The driven vehicle back on its leg's road now.
  void resetVehicle();

 private:
  engine::GameObject* drivenVehicle() const;
  float fadeLeft_ = 0;
  engine::RoadNetwork roads_;
};
