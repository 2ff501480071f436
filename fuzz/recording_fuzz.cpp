// libFuzzer entry: a recording replayed through a headless session (built by scripts/fuzz.sh).
#include <cstdlib>

#include "fuzz/file_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string sceneDir = [] {
    const char* env = std::getenv("RELAYHAUL_SCENES");
    return std::string(env ? env : RELAYHAUL_SOURCE_SCENES);
  }();
  fuzz::recordingInput(data, size, sceneDir);
  return 0;
}
