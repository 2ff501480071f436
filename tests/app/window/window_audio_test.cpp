// The window's sound through SDL's disk driver: what the file sounds like.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "window_fixture.h"

using namespace window_test;

namespace {

// Loudness of each 10 ms of interleaved stereo floats between two byte offsets.
std::vector<float> windowRms(const std::vector<float>& samples, size_t fromByte, size_t toByte) {
  const size_t window = 480 * 2;
  std::vector<float> out;
  for (size_t i = fromByte / 4; i + window <= std::min(toByte / 4, samples.size()); i += window) {
    double sum = 0;
    for (size_t k = i; k < i + window; ++k) sum += static_cast<double>(samples[k]) * samples[k];
    out.push_back(static_cast<float>(std::sqrt(sum / window)));
  }
  return out;
}

float median(std::vector<float> v) {
  if (v.empty()) return -1;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

size_t sizeOf(const std::filesystem::path& f) {
  std::error_code ec;
  auto n = std::filesystem::file_size(f, ec);
  return ec ? 0 : static_cast<size_t>(n);
}

}  // namespace

TEST(WindowAudio, TheEngineIsLoudWhileDrivingAndSilentWhilePaused) {
  TempDir dir;
  const auto file = dir.path / "sound.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);  // as fast as it can: keep the run short
  // Later tests in this process go back to the silent driver, even after a failure
  // here (else the disk driver writes sdlaudio.raw wherever they run).
  struct Restore {
    ~Restore() {
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      unsetenv("SDL_DISKAUDIOFILE");
      unsetenv("SDL_DISKAUDIODELAY");
    }
  } restore;
  size_t drivingFrom = 0, drivingTo = 0, pausedFrom = 0, pausedTo = 0;
  {
    WindowRun r("2_GamePlay", {}, Pictures::NotLooked);
    ASSERT_TRUE(r.ok());
    r.run({"prefs set levelConditions int 1", "prefs set Level int 1", "frames 1", "drive 1 0 0",
           "wait 4"});
    SDL_Delay(5);
    drivingFrom = sizeOf(file);
    r.run({"frames 2"});
    SDL_Delay(10);
    drivingTo = sizeOf(file);
    r.run({"call GamePlayScript.btnPause", "frames 2"});
    SDL_Delay(10);
    pausedFrom = sizeOf(file);
    r.run({"frames 2"});
    SDL_Delay(10);
    pausedTo = sizeOf(file);
  }  // the device closes here
  std::ifstream in(file, std::ios::binary);
  std::vector<float> samples(sizeOf(file) / 4);
  in.read(reinterpret_cast<char*>(samples.data()),
          static_cast<std::streamsize>(samples.size() * 4));
  ASSERT_GT(drivingTo, drivingFrom) << "the device wrote while driving";
  ASSERT_GT(pausedTo, pausedFrom);
  EXPECT_GT(median(windowRms(samples, drivingFrom, drivingTo)), 0.1f) << "the engine, loud";
  auto paused = windowRms(samples, pausedFrom, pausedTo);
  ASSERT_FALSE(paused.empty());
  EXPECT_LT(*std::max_element(paused.begin(), paused.end()), 1e-4f) << "silent while paused";
}
