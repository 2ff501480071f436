// Every input a fuzzer (or a probe) found to take the game down, replayed through
// that fuzzer's own steps: each must be refused or accepted, never crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/session/session.h"
#include "fuzz/file_inputs.h"

namespace {

std::filesystem::path regressionsDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
         "regressions";
}

// Replays every file kept for a target; returns how many there were.
size_t replay(const std::string& target, const std::function<void(const uint8_t*, size_t)>& input) {
  size_t replayed = 0;
  const auto dir = regressionsDir() / target;
  if (!std::filesystem::is_directory(dir)) return 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(target + "/" + entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // Refused at load or by the part that uses the value (a terrain too large for
    // its heights is refused by the physics): either way with a message, and the
    // sanitizer build of the tests catches any undefined behaviour on the way.
    input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++replayed;
  }
  return replayed;
}

TEST(FuzzRegressions, EveryKeptSceneIsRefusedOrLoadsWithoutHarmAndItsScreensDraw) {
  const std::string scenes = app::defaultSceneDir().string();
  EXPECT_GE(replay("scene",
                   [&](const uint8_t* d, size_t n) {
                     fuzz::loadSceneInput(d, n, scenes);
                     fuzz::sceneScreensInput(d, n, scenes);
                   }),
            9u)
      << "the kept inputs are missing from " << regressionsDir();
}

TEST(FuzzRegressions, EveryKeptFileOfTheOtherKindsIsRefusedOrReadWithoutHarm) {
  const std::string scenes = app::defaultSceneDir().string();
  replay("heightfield", fuzz::heightfieldInput);
  replay("roads", fuzz::roadsInput);
  replay("scenery", fuzz::sceneryInput);
  replay("settings", fuzz::settingsInput);
  replay("recording", [&](const uint8_t* d, size_t n) { fuzz::recordingInput(d, n, scenes); });
}

}  // namespace
