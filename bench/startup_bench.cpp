// From process start to the first frame of the gameplay scene, headless: the real
// executable, so loading libraries, the store and the scene file all count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void BM_ProcessStartToFirstGameplayFrame(benchmark::State& state) {
  auto data = std::filesystem::temp_directory_path() / "relayhaul-bench-startup";
  std::string cmd = std::string(RELAYHAUL_BINARY) + " --headless --jsonl --scene 2_GamePlay" +
                    " --max-frames 1 --data-dir " + data.string() + " --script /dev/null > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("relayhaul failed");
      break;
    }
  }
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_ProcessStartToFirstGameplayFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
