#pragma once

// MissingObject belongs to the objects that throw it; this name stays for old includes.
#include "engine/objects/missing_object.h"
