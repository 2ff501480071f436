// Every input the scene fuzzer (or a probe) found to take the game down, replayed
// through the fuzzer's own steps: each must be refused or load, never crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/session/session.h"
#include "fuzz/load_scene_input.h"

namespace {

std::filesystem::path regressionsDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
         "regressions";
}

TEST(SceneFuzzRegressions, EveryKeptInputIsRefusedOrLoadsWithoutHarm) {
  size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(regressionsDir())) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // Refused at load or by the part that uses the value (a terrain too large for
    // its heights is refused by the physics): either way with a message, and the
    // sanitizer build of the tests catches any undefined behaviour on the way.
    fuzz::loadSceneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                         app::defaultSceneDir().string());
    ++replayed;
  }
  EXPECT_GE(replayed, 9u) << "the kept inputs are missing from " << regressionsDir();
}

}  // namespace
