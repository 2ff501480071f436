#pragma once

#include <cstddef>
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
// The cells turn solid over the first frames, nearest the camera first, at most
// kSolidPartsAFrame colliders a frame (thousands of trees take a few frames, not the
// scene's load). A missing or bad file is one error line and a scene without
// scenery.
class Scenery : public Component {
 public:
  static constexpr const char* kTypeName = "Scenery";
  std::string file;  // e.g. "scenery_2_GamePlay.json"

  // Instances of one cell: [first, first + count) of instances().
  struct Cell {
    Vec3 boundsMin{}, boundsMax{};  // loosely round everything drawn in it
    uint32_t first = 0, count = 0;
    int solids = 0;  // Physics::addStaticParts handle, 0: none
  };

  bool loaded() const { return loaded_; }
  const std::vector<SceneryKind>& kinds() const { return data_.kinds; }
  // Ordered cell by cell.
  const std::vector<SceneryInstance>& instances() const { return data_.instances; }
  // Where an instance is drawn: turned about y, scaled, its base at its position.
  static Mat4 matrix(const SceneryInstance& instance);
  const std::vector<Cell>& cells() const { return cells_; }
  // How many colliders the physics was given so far, and whether that is all.
  size_t solidPartCount() const { return solidParts_; }
  bool solid() const { return loaded_ && unbuilt_.empty(); }
  static constexpr size_t kSolidPartsAFrame = 2000;
  // Makes cells solid, the nearest to the camera first, until about `budget`
  // colliders were added (the frame does it by itself; for tools and tests).
  void buildSolids(size_t budget = SIZE_MAX);

  // Takes a file already read (for tools and tests); false, with one error line, when
  // it cannot be used. Replaces what was there.
  bool use(SceneryFile data);

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void clear();

  SceneryFile data_;
  std::vector<Cell> cells_;
  std::vector<uint32_t> unbuilt_;  // cells still to be made solid, the next at the back
  bool ordered_ = false;
  std::vector<StaticPart> parts_;  // of the cell being made solid
  size_t solidParts_ = 0;
  bool loaded_ = false;
};

void registerSceneryComponents(Registry& registry);

}  // namespace engine
