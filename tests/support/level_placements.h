#pragma once
// Every spot where the level set-up and the stages place a vehicle or the delivery
// point, all levels: where every leg starts or ends.
#include <vector>

#include "engine/math/vec.h"
#include "game/gameplay/LevelTable.h"
#include "game/missions/StageTables.h"

namespace testing_support {

inline std::vector<engine::Vec3> levelPlacements() {
  std::vector<engine::Vec3> out;
  for (int level = 1; level <= stages::kLevelCount; ++level) {
    const auto* row = game::gameplay::levelRow(level);
    for (int i = 0; i < row->placementCount; ++i) out.push_back(row->placements[i].position);
    for (const auto& arrival : stages::levelArrivals(level))
      for (const auto& a : arrival.actions)
        if (a.kind == stages::ActionKind::Move) out.push_back(a.pos);
  }
  return out;
}

}  // namespace testing_support
