#pragma once

#include "engine/render/image.h"

namespace app {

// The game's icon, drawn by code: a box truck in profile on a round orange badge.
// Used for the window and written as the installed icon (relayhaul --write-icon).
engine::Image makeIcon(int size);

}  // namespace app
