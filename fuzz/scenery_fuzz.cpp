// libFuzzer entry for the scenery file (built by scripts/fuzz.sh with clang).
#include "fuzz/file_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::sceneryInput(data, size);
  return 0;
}
