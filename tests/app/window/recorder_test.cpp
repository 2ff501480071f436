// The recording on a disk that fills: said at once, whole up to its last line, and
// replayable up to there.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/window/recorder.h"
#include "window_fixture.h"

namespace {

using window_test::TempDir;

// A missing or empty file gives an empty string.
std::string contents(const std::filesystem::path& p) {
  std::stringstream s;
  s << std::ifstream(p).rdbuf();
  return s.str();
}

// Files may grow to `bytes` while it lives: a disk that is full beyond that.
struct FullDiskAt {
  rlimit old{};
  explicit FullDiskAt(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit low = old;
    // Lowers the soft limit alone: an unprivileged process could not raise the hard limit again,
    // and the destructor has to put the old values back.
    low.rlim_cur = bytes;
    // Writing past the limit raises SIGXFSZ, which by default kills the process; with it ignored,
    // the write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &low);
  }
  // The limit applies to the whole process, so it should live no longer than the writes under
  // test.
  ~FullDiskAt() {
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
  }
};

TEST(Recorder, AWriteThatFailsIsSaidAtOnceAndTheFileEndsOnAWholeLine) {
  TempDir dir;
  const auto file = dir.path / "played.txt";
  std::vector<std::string> said;
  app::Recorder r(file, "--dt 0.0166666675", [&](const std::string& why) { said.push_back(why); });
  ASSERT_TRUE(r.ok()) << r.error();
  const size_t header = contents(file).size();
  {
    // Even the shorter `key left up` is 11 characters, so 20 lines need over 200 bytes and the 40
    // must run out.
    FullDiskAt full(header + 40);
    for (int i = 1; i <= 20; ++i) r.line("key left " + std::string(i % 2 ? "down" : "up"), 10 * i);
  }
  EXPECT_FALSE(r.ok());
  ASSERT_EQ(said.size(), 1u) << "said once, when it happened";
  EXPECT_NE(said[0].find("the recording is incomplete"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("replays up to its line"), std::string::npos) << said[0];
  EXPECT_EQ(r.error(), said[0]);
  // The limit is lifted by now, yet finish() must not add to the file past those 40 bytes.
  r.finish(400);
  const std::string text = contents(file);
  EXPECT_LE(text.size(), header + 40);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "ends on a whole line: " << text;

  // The replay runs every line that is there.
  app::Session replay(testing_support::sceneOptions("0_MainMenu"));
  std::istringstream script(text);
  std::ostringstream errors;
  EXPECT_EQ(replay.runScript(script, errors), 0) << errors.str();
}

TEST(Recorder, IsNeverWrittenOverAFileOrThroughALink) {
  TempDir dir;
  const auto victim = dir.path / "victim.txt";
  std::ofstream(victim) << "precious";
  // Opening the link for writing would reach the victim's contents under another name.
  std::filesystem::create_symlink(victim, dir.path / "link.txt");
  for (const char* name : {"victim.txt", "link.txt"}) {
    SCOPED_TRACE(name);
    app::Recorder r(dir.path / name, "");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find("cannot record"), std::string::npos) << r.error();
    // A recorder that failed to open still accepts calls; the victim is compared after them.
    r.line("key left down", 3);
    r.finish(5);
  }
  EXPECT_EQ(contents(victim), "precious");
}

// In the window: the loop says it, and keeps saying it for the exit code.
TEST(Recorder, TheWindowReportsARecordingThatCouldNotBeWrittenWhole) {
  TempDir dir;
  const auto file = dir.path / "played.txt";
  app::WindowOptions o;
  o.record = file;
  window_test::WindowRun r("0_MainMenu", o);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.window->recordingError().empty());
  {
    // The file already has contents before the first key, so the 30 bytes are counted from there.
    FullDiskAt full(contents(file).size() + 30);
    for (int i = 0; i < 10; ++i) {
      // Even turns press and odd ones release, so each event changes the key's state.
      window_test::pushKey(SDLK_a, i % 2 == 0);
      r.run({"frames 2"});
    }
  }
  EXPECT_NE(r.window->recordingError().find("incomplete"), std::string::npos)
      << r.window->recordingError();
  r.window->finish(*r.session);
  EXPECT_EQ(contents(file).back(), '\n');
}

}  // namespace
