// libFuzzer entry for the scene loader (built by scripts/fuzz.sh with clang).
#include <cstdlib>

#include "fuzz/load_scene_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string sceneDir = [] {
    const char* env = std::getenv("RELAYHAUL_SCENES");
    return std::string(env ? env : RELAYHAUL_SOURCE_SCENES);
  }();
  fuzz::loadSceneInput(data, size, sceneDir);
  return 0;
}
