#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/render/render_math.h"
#include "engine/scenery/scenery_file.h"

namespace engine {

class Registry;

// What stands still across a map (trees, rocks, rails, sheds): read from `file` in
// the scene folder when the object wakes, kept by square cells of the map for
// drawing, and made solid (one static body a cell) where its kinds have colliders.
// A missing or bad file is one error line and a scene without scenery.
class Scenery : public Component {
 public:
  static constexpr const char* kTypeName = "Scenery";
  std::string file;  // e.g. "scenery_2_GamePlay.json"

  // Instances of one cell: [first, first + count) of instances() and matrices().
  struct Cell {
    Vec3 boundsMin{}, boundsMax{};  // loosely round everything drawn in it
    uint32_t first = 0, count = 0;
    int solids = 0;  // Physics::addStaticParts handle, 0: none
  };

  bool loaded() const { return loaded_; }
  const std::vector<SceneryKind>& kinds() const { return data_.kinds; }
  // Ordered cell by cell.
  const std::vector<SceneryInstance>& instances() const { return data_.instances; }
  const std::vector<Mat4>& matrices() const { return matrices_; }  // each instance's world
  const std::vector<Cell>& cells() const { return cells_; }
  // How many colliders the physics was given.
  size_t solidPartCount() const { return solidParts_; }

  // Takes a file already read (for tools and tests); false, with one error line, when
  // it cannot be used. Replaces what was there.
  bool use(SceneryFile data);

  void Awake() override;
  void OnDestroy() override;

 private:
  void clear();

  SceneryFile data_;
  std::vector<Mat4> matrices_;
  std::vector<Cell> cells_;
  size_t solidParts_ = 0;
  bool loaded_ = false;
};

void registerSceneryComponents(Registry& registry);

}  // namespace engine
