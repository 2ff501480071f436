#pragma once

#include <string>
#include <vector>

namespace engine {

// The mobile-ads SDK as the game sees it. A simulated network stands behind it on
// desktops.
class AdsSdk {
 public:
  virtual ~AdsSdk() = default;
  // Scripted-session control: the words after "ads" ("fill off", "close", ...).
  // Returns an error message for words it does not understand, empty when done.
  virtual std::string control(const std::vector<std::string>& words) = 0;
};

}  // namespace engine
