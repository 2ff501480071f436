#pragma once

#include <cstddef>
#include <vector>

#include "engine/objects/object_ref.h"

namespace game::missions {

// Element `i` of a scene-set list of objects. An index the scene's list does not
// reach reads as an unset reference, so the look-up fails the way a missing object
// does (one error line from the engine) instead of reading past the list.
inline engine::GameObject& element(const std::vector<engine::ObjectRef>& list, size_t i) {
  return i < list.size() ? *list[i] : *engine::ObjectRef();
}

}  // namespace game::missions
