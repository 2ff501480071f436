#pragma once

#include <string_view>

namespace app {

// The headless demo: walks the menus, starts the first level and plays a little of
// it, so a machine without a display still shows the game doing something.
std::string_view demoScript();

}  // namespace app
