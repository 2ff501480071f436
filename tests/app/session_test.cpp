/*
 * Checks the session's script commands in two ways: in process, by calling command() and looking
 * at the engine, the kept lines or the thrown error, and from outside, by spawning the executable
 * on three pipes and reading its JSON lines. PipedGame owns the child in the second kind: a test
 * sends text, waits for a state line, then calls finish() to close the script and get the exit
 * code. The link tests at the end count child processes, so a test that spawns one must also reap
 * it.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/session/session.h"
#include "support/session_fixture.h"

extern char** environ;

namespace {

using testing_support::sceneOptions;

TEST(SessionCommands, WaitRefusesWhatIsNotAFiniteFittingFrameCount) {
  app::Session s(sceneOptions());
  // 1e30 is finite, but no 64-bit frame count can hold that many frames; 1e39 is also past the
  // largest float, about 3.4e38.
  for (const char* line : {"wait 1e30", "wait -1", "wait nan", "wait inf", "wait 1e39"}) {
    EXPECT_THROW(s.command(line), app::ScriptError) << line;
  }
  EXPECT_EQ(s.engine().time().frameCount(), 0u) << "a refused wait runs no frame";
  s.command("wait 0.05");
  EXPECT_EQ(s.engine().time().frameCount(), 3u);

  app::SessionOptions tiny = sceneOptions();
  // The count can overflow through the step too: one second in steps of 1e-30 s is 1e30 frames.
  tiny.dt = 1e-30f;
  app::Session t(tiny);
  EXPECT_THROW(t.command("wait 1"), app::ScriptError);
  EXPECT_EQ(t.engine().time().frameCount(), 0u);
}

TEST(SessionCommands, ExtraWordsAreRefusedByEveryCommandQuitToo) {
  app::Session s(sceneOptions());
  // `frames` and `press` lack their argument; the other lines have too many words.
  for (const char* line : {"quit now", "dump a b", "wait 1 2", "frames", "press", "tilt 1 2"}) {
    try {
      s.command(line);
      ADD_FAILURE() << "accepted '" << line << "'";
    } catch (const app::ScriptError& e) {
      // rfind from position 0 can match at the start alone, so this tests for a prefix.
      EXPECT_EQ(std::string(e.what()).rfind("usage: ", 0), 0u) << line << ": " << e.what();
    }
  }
  // Guards against a `quit` that ends the session first and complains about the extra word
  // afterwards.
  EXPECT_FALSE(s.ended());
  s.command("quit");
  EXPECT_TRUE(s.ended());
}

TEST(SessionCommands, TheTableNamesEachCommandOnceWithItsUsage) {
  std::set<std::string_view> names;
  for (const auto& c : app::Session::commands()) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_EQ(c.usage.substr(0, c.name.size()), c.name);
    // The command's own name counts as a word, so even `quit` has a minimum of 1.
    EXPECT_GE(c.minWords, 1u);
    EXPECT_LE(c.minWords, c.maxWords);
  }
  // Catches a command dropped from the table; a new one passes without being listed here.
  for (const char* name : {"wait", "frames", "press", "call", "key", "touch", "mouse", "tilt",
                           "drive", "enter", "collide", "spawn", "net", "prefs", "ads", "dump",
                           "quit"})
    EXPECT_TRUE(names.contains(name)) << name;
}

TEST(SessionLines, AreDroppedUnlessAskedForAndThenBounded) {
  app::SessionOptions o = sceneOptions();
  o.keepLines = 0;
  size_t seen = 0;
  app::Session none(o, [&](const nlohmann::json&) { ++seen; });
  none.command("wait 2");
  EXPECT_GT(seen, 0u) << "the output still sees every line";
  EXPECT_TRUE(none.lines().empty());

  o.keepLines = 50;
  app::Session bounded(o);
  bounded.command("frames 1000");  // the menu logs a line a frame
  bounded.command("dump");
  EXPECT_LE(bounded.lines().size(), 50u);
  // Anything from 25 to 50 lines passes, so old lines may be dropped in batches of up to half the
  // limit.
  EXPECT_GE(bounded.lines().size(), 25u);
  EXPECT_EQ(bounded.lines().back()["kind"], "state") << "the latest line is kept";
}

TEST(HostileScenes, ABrokenLevelSelectionIsOneMessageAndTheMenuRunsOn) {
  auto dir = std::filesystem::temp_directory_path() / ("relayhaul-hostile-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The whole folder is copied so that the menu still loads from it and the level scene alone is
  // broken.
  std::filesystem::copy(app::defaultSceneDir(), dir, std::filesystem::copy_options::recursive);
  // The one object has an id but no name, which is the field the error below must point at.
  std::ofstream(dir / "1_Levels.json", std::ios::trunc) << R"({"name":"1_Levels","objects":[{"id":5}]})";
  app::SessionOptions o = sceneOptions();
  o.sceneDir = dir;
  app::Session s(o);
  testing_support::run(s, {"call MainMenuEfftecs.BtnAccept", "wait 1", "call MainMenuEfftecs.btnPlay", "wait 6"});
  auto errors = testing_support::logTexts(s, "error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("1_Levels.json: object '#1', field 'name'"), std::string::npos) << errors[0];
  EXPECT_EQ(s.engine().sceneName(), "0_MainMenu");
  // Nothing is compared after this: it passes if another second of frames runs without throwing.
  s.command("wait 1");
  std::filesystem::remove_all(dir);
}

// The real executable on pipes, driven a line at a time as a tool would drive it.
class PipedGame {
 public:
  PipedGame(const std::filesystem::path& data, const char* script) {
    int toGame[2], fromGame[2], errors[2];
    // O_CLOEXEC keeps these descriptors out of any other child. A second game that inherited the
    // write end of this one's script would keep it open, and closing it here would not end the
    // script. The copies made by adddup2 as 0, 1 and 2 do not carry the flag.
    if (pipe2(toGame, O_CLOEXEC) != 0 || pipe2(fromGame, O_CLOEXEC) != 0 ||
        pipe2(errors, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toGame[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromGame[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errors[1], 2);
    // argv points into this string, so it has to live until posix_spawn returns.
    std::string dir = data.string();
    const char* argv[] = {RELAYHAUL_BINARY, "--headless", "--jsonl", "--data-dir", dir.c_str(),
                          "--script", script, nullptr};
    if (posix_spawn(&pid_, RELAYHAUL_BINARY, &fa, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The parent lets go of the child's ends. While it held a write end, reading the matching pipe
    // would not reach end of file, and finish() reads standard error up to there.
    close(toGame[0]);
    close(fromGame[1]);
    close(errors[1]);
    in_ = toGame[1];
    out_ = fromGame[0];
    err_ = errors[0];
  }
  // Reaps the child when an ASSERT leaves a test early; after an explicit finish() pid_ is -1 and
  // this does nothing.
  ~PipedGame() { finish(); }

  void send(const std::string& text) {
    // A partial write fails too. ASSERT returns from send() alone, so the calling test goes on.
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The next state line, or null when none comes within the time limit.
  nlohmann::json nextState() {
    // One deadline covers the whole call, so a stream of lines of other kinds cannot extend it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      // Uses up buffered lines before reading more: one read may bring several lines, or half of
      // one, which stays in pending_ until the rest arrives.
      for (size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
        auto line = nlohmann::json::parse(pending_.substr(0, nl));
        pending_.erase(0, nl + 1);
        if (line["kind"] == "state") return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return nullptr;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return nullptr;
      char buf[4096];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return nullptr;
      pending_.append(buf, static_cast<size_t>(n));
    }
  }
  // Closes the script and returns the exit code; standard error goes to `errors`.
  int finish(std::string* errors = nullptr) {
    if (pid_ <= 0) return -1;
    // This must come first: the child sees the end of its script and exits, which ends the read of
    // standard error below.
    close(in_);
    std::string err;
    char buf[4096];
    // Drained before waitpid, since a child blocked on a full pipe would not exit.
    for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
    if (errors) *errors = err;
    int status = 0;
    waitpid(pid_, &status, 0);
    close(out_);
    close(err_);
    pid_ = -1;
    // A child killed by a signal gives -1, so a crash cannot pass for an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string pending_;
};

// The process id separates test processes running side by side, the tag separates tests within
// one. The folder is removed, not created.
std::filesystem::path freshDataDir(const std::string& tag) {
  auto data = std::filesystem::temp_directory_path() /
              ("relayhaul-loop-" + std::to_string(::getpid()) + "-" + tag);
  std::filesystem::remove_all(data);
  return data;
}

// The game driven in a closed loop: each `dump` is answered before the next line is
// written, through a pipe, as a tool driving it would see it.
class ClosedLoop : public ::testing::TestWithParam<const char*> {};

TEST_P(ClosedLoop, EachDumpIsAnsweredBeforeTheNextLineIsWritten) {
  // The tag becomes part of a folder name, so `/dev/stdin` with its slashes cannot serve as one.
  auto data = freshDataDir(GetParam()[0] == '-' ? "dash" : "dev");
  PipedGame game(data, GetParam());
  game.send("dump\n");
  nlohmann::json first = game.nextState();
  ASSERT_FALSE(first.is_null()) << "no answer to the first dump while the script stays open";
  EXPECT_EQ(first["frame"], 0);
  game.send("frames 5\ndump\n");
  nlohmann::json second = game.nextState();
  ASSERT_FALSE(second.is_null()) << "no answer to the second dump";
  EXPECT_EQ(second["frame"], 5);
  game.send("quit\n");
  EXPECT_EQ(game.finish(), 0);
  std::filesystem::remove_all(data);
}

TEST(ScriptErrors, AWaitThatDoesNotFitStopsTheRunNamingItsLine) {
  auto data = freshDataDir("dt");
  PipedGame game(data, "-");
  game.send("dump\n");
  ASSERT_FALSE(game.nextState().is_null());
  game.send("wait 1e30\ndump\n");
  std::string errors;
  EXPECT_EQ(game.finish(&errors), 2);
  EXPECT_NE(errors.find("script line 2: wait of"), std::string::npos) << errors;
  std::filesystem::remove_all(data);
}

TEST(SecondInstance, IsRefusedOnTheSameDataFolderWithAClearMessage) {
  auto data = freshDataDir("twice");
  PipedGame first(data, "-");
  first.send("prefs set Level int 4\ndump\n");
  // The answer shows that the first game is up before the second starts; without this wait either
  // could get the folder.
  ASSERT_FALSE(first.nextState().is_null());
  PipedGame second(data, "-");
  std::string errors;
  EXPECT_EQ(second.finish(&errors), 1);
  EXPECT_NE(errors.find("already running"), std::string::npos) << errors;
  first.send("quit\n");
  EXPECT_EQ(first.finish(), 0);
  PipedGame after(data, "-");
  after.send("dump\n");
  nlohmann::json state = after.nextState();
  ASSERT_FALSE(state.is_null());
  EXPECT_EQ(state["prefs"]["Level"], 4) << "free again once the first has gone";
  std::filesystem::remove_all(data);
}

// Both names lead to the same pipe, so a script given as a path must also run line by line, not
// after being read to its end.
INSTANTIATE_TEST_SUITE_P(Script, ClosedLoop, ::testing::Values("-", "/dev/stdin"));

TEST(PlatformLinks, EveryOpenerIsReapedWhenItExits) {
  engine::Platform p;
  p.setLaunchUrls(true);
  // `true` ignores its argument and exits at once, so no browser opens.
  p.setUrlOpener("true");
  for (int i = 0; i < 3; ++i) p.openURL("https://example.invalid/" + std::to_string(i));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (p.openersRunning() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(p.openersRunning(), 0);
  // -1 means this process has no children at all; 0 would mean one still running, and a process id
  // one that had exited unreaped.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left to reap";
  EXPECT_EQ(p.openedUrls().size(), 3u);
}

TEST(PlatformLinks, OnlyWebFileAndStoreLinksAreOpened) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.invalid/privacy", true},
      {"HTTP://example.invalid/", true},
      {"file:///usr/share/relayhaul/privacy.html", true},
      {"market://details?id=com.example", true},
      {"--help://x", false},           // would read as the opener's option
      {"-x", false},
      {"javascript://alert(1)", false},
      {"ssh://host", false},
      {"smb://host/share", false},
      {"no scheme at all", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A new Platform for each case, so the counts below belong to this URL alone.
    engine::Platform p;
    std::vector<std::string> events;
    p.onEvent([&](std::string_view e, std::string_view) { events.emplace_back(e); });
    p.setLaunchUrls(true);
    p.setUrlOpener("true");
    p.openURL(c.url);
    EXPECT_EQ(p.openedUrls().size(), c.opened ? 1u : 0u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], c.opened ? "open_url" : "open_url_refused");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (p.openersRunning() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace
