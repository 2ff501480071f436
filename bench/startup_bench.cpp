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
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Starts `argv` with `input` on its standard input, stdout into a pipe and stderr to
// /dev/null, and reads its output until a line holding `until` (or, with `until`
// empty, the end). Sets `reached` to the moment that line arrived (or the output
// ended), before the process's teardown; returns its exit code (or -1).
int run(const std::vector<std::string>& argv, const std::string& input, const std::string& until,
        std::string& out, Clock::time_point& reached) {
  int outFds[2], inFds[2];
  if (pipe(outFds) != 0) return -1;
  if (pipe(inFds) != 0) {
    close(outFds[0]);
    close(outFds[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
  for (int fd : {outFds[0], outFds[1], inFds[0], inFds[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outFds[1]);
  close(inFds[0]);
  out.clear();
  if (rc != 0) {
    close(outFds[0]);
    close(inFds[1]);
    return -1;
  }
  // The script is a few bytes: the pipe takes it whole before the process reads.
  if (!input.empty()) (void)!write(inFds[1], input.data(), input.size());
  close(inFds[1]);
  bool seen = false;
  char buf[65536];
  for (ssize_t n; (n = read(outFds[0], buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<size_t>(n));
    if (!seen && !until.empty() && out.find(until) != std::string::npos) {
      reached = Clock::now();
      seen = true;
    }
  }
  if (!seen) reached = Clock::now();
  close(outFds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The game's clock stops when the line printed right after its first gameplay frame
// arrives (a dump of one object, flushed at once), not at its exit: the teardown
// is no part of starting. The two programs take turns going first.
void BM_ProcessStartToFirstGameplayFrame(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "relayhaul-bench-startup";
  std::filesystem::create_directories(dir);
  const std::string script = "frames 1\ndump TimerBg\n";
  const std::vector<std::string> game{RELAYHAUL_BINARY, "--headless", "--jsonl", "--scene",
                                      "2_GamePlay", "--data-dir", (dir / "data").string(),
                                      "--script", "-"};
  const std::vector<std::string> trivial{RELAYHAUL_TRIVIAL};
  const std::string firstFrameDone = "\"kind\":\"state\"";
  std::string out;
  double gameMs = 0, trivialMs = 0;
  int64_t turn = 0;
  for (auto _ : state) {
    double thisGame = 0;
    int trivialRc = 0, gameRc = 0;
    bool framed = true;
    for (int k = 0; k < 2; ++k) {
      const bool gameNow = (k == 0) == (turn % 2 == 0);
      Clock::time_point end;
      const auto t0 = Clock::now();
      if (gameNow) {
        gameRc = run(game, script, firstFrameDone, out, end);
        thisGame = millis(end - t0);
        framed = out.find("\"frame\":1,") != std::string::npos && out.find(firstFrameDone) != std::string::npos;
      } else {
        trivialRc = run(trivial, "", "", out, end);
        trivialMs += millis(end - t0);
      }
    }
    ++turn;
    if (trivialRc != 0 || gameRc != 0) {
      state.SkipWithError("a process failed to start or run");
      break;
    }
    if (!framed) {
      state.SkipWithError("the game ended before its first gameplay frame");
      break;
    }
    gameMs += thisGame;
    state.SetIterationTime(thisGame / 1e3);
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
