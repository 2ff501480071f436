#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// Thrown by a look-up the game relies on (an object by name, a component on an
// object, a reference that is unset or dead). The engine catches it around every
// hook, button handler, completion call and routine step, logs one error line and
// goes on; game code neither throws nor catches it.
class MissingObject : public std::runtime_error {
 public:
  explicit MissingObject(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace engine
