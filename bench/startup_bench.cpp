// From process start to the end of the first frame of the gameplay scene, headless:
// the real executable started without a shell, so loading libraries, the store, the
// scene file and the terrain all count, against a trivial program linked to the same
// libraries started the same way in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs `argv` with stdout into a pipe, stderr to /dev/null; returns its exit code
// (or -1) and what it wrote.
int run(const std::vector<std::string>& argv, std::string& out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  out.clear();
  if (rc != 0) {
    close(pipeFds[0]);
    return -1;
  }
  char buf[65536];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_ProcessStartToFirstGameplayFrame(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "relayhaul-bench-startup";
  std::filesystem::create_directories(dir);
  const auto script = dir / "first_frame.txt";
  // One frame, then a dump that proves it ran (its "frame" is 1).
  std::ofstream(script) << "frames 1\ndump TimerBg\n";
  const std::vector<std::string> game{RELAYHAUL_BINARY, "--headless", "--jsonl", "--scene",
                                      "2_GamePlay", "--data-dir", (dir / "data").string(),
                                      "--script", script.string()};
  const std::vector<std::string> trivial{RELAYHAUL_TRIVIAL};
  std::string out;
  double gameMs = 0, trivialMs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    int trivialRc = run(trivial, out);
    auto t1 = Clock::now();
    int gameRc = run(game, out);
    auto t2 = Clock::now();
    if (trivialRc != 0 || gameRc != 0) {
      state.SkipWithError("a process failed to start or run");
      break;
    }
    if (out.find("\"frame\":1,") == std::string::npos || out.find("\"kind\":\"state\"") == std::string::npos) {
      state.SkipWithError("the game ended before its first gameplay frame");
      break;
    }
    trivialMs += millis(t1 - t0);
    gameMs += millis(t2 - t1);
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["trivial_ms"] = trivialMs / n;
    state.counters["vs_trivial"] = trivialMs > 0 ? gameMs / trivialMs : 0;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProcessStartToFirstGameplayFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
