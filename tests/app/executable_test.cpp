/*
 * Runs the built relayhaul binary as a separate process and judges it from outside, by exit code,
 * standard output and standard error. A test passes an argument string, usually starting with the
 * fixture's headless(), to relayhaul() together with a script, then reads the result through
 * jsonLines() or a substring search. Runs within one test share the fixture's data directory,
 * which is how saved progress is seen crossing from one process to the next. Exit code 2 goes with
 * a refused option value or script line, 1 with a file that cannot be loaded or written.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/process_run.h"

namespace {

using testing_support::ProcessRun;

// Runs the real executable with a script on standard input.
ProcessRun relayhaul(const std::string& args, const std::string& script = "") {
  auto tmp = std::filesystem::temp_directory_path() / ("relayhaul-exe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(tmp);
  return testing_support::runCommand(std::string(RELAYHAUL_BINARY) + " " + args, tmp, script);
}

// Doubles as a format check: parse() throws on a line that is not complete JSON, a blank one
// included, so stray text on standard output fails the calling test.
std::vector<nlohmann::json> jsonLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  return lines;
}

// Gives each test a data path built from the process id and the test's name. SetUp() only removes
// the path and does not create it, so the first run in a test starts with no saved data.
class Executable : public ::testing::Test {
 protected:
  void SetUp() override {
    data = std::filesystem::temp_directory_path() /
           ("relayhaul-data-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(data);
  }
  void TearDown() override { std::filesystem::remove_all(data); }
  std::string headless() const { return "--headless --jsonl --data-dir " + data.string() + " --script -"; }
  std::filesystem::path data;
};

TEST_F(Executable, HelpAndVersion) {
  ProcessRun help = relayhaul("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--script"), std::string::npos);
  ProcessRun version = relayhaul("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("relayhaul ", 0), 0u);
  EXPECT_NE(relayhaul("--frobnicate").exitCode, 0);
}

TEST_F(Executable, ABadScriptLineStopsTheRunNamingItsLine) {
  ProcessRun r = relayhaul(headless(), "wait 0.1\n# fine\nfly to the moon\ndump\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("unknown command 'fly'"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("\"state\""), std::string::npos) << "nothing after the bad line runs";
}

TEST_F(Executable, OutputIsJsonLinesWithFrameAndTime) {
  ProcessRun r = relayhaul(headless(), "wait 0.5\ndump\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto lines = jsonLines(r.out);
  ASSERT_FALSE(lines.empty());
  const auto& state = lines.back();
  EXPECT_EQ(state["kind"], "state");
  // Half a second is 30 frames because the default step is 1/60 s.
  EXPECT_EQ(state["frame"], 30);
  EXPECT_NEAR(state["realtime"].get<double>(), 0.5, 1e-4);
  EXPECT_EQ(state["scene"], "0_MainMenu");
  EXPECT_TRUE(state["game"].contains("carController"));
}

TEST_F(Executable, AMissingSceneFileIsOneClearMessage) {
  ProcessRun r = relayhaul(headless() + " --scene NoSuchScene", "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("NoSuchScene.json"), std::string::npos) << r.err;
}

TEST_F(Executable, SavedProgressSurvivesARestartAndADamagedFileIsSetAside) {
  ASSERT_EQ(relayhaul(headless(), "prefs set Level int 5\nprefs set Volume float 0.5\n").exitCode, 0);
  ProcessRun again = relayhaul(headless(), "dump Canvas\n");
  auto prefs = jsonLines(again.out).back()["prefs"];
  EXPECT_EQ(prefs["Level"], 5);
  EXPECT_FLOAT_EQ(prefs["Volume"].get<float>(), 0.5f);

  // The temporary stream closes at the end of this statement, so the text is written out before
  // the next run opens the file.
  std::ofstream(data / "prefs.sqlite3", std::ios::trunc) << "this is not a database, not at all";
  ProcessRun damaged = relayhaul(headless(), "dump Canvas\n");
  ASSERT_EQ(damaged.exitCode, 0) << damaged.err;
  int errors = 0;
  for (const auto& l : jsonLines(damaged.out))
    if (l["kind"] == "log" && l["level"] == "error") ++errors;
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(jsonLines(damaged.out).back()["prefs"].contains("Level"));
  // Kept, not deleted: the set-aside file still holds what was there.
  int setAside = 0;
  for (const auto& f : std::filesystem::directory_iterator(data)) {
    std::string name = f.path().filename().string();
    // Skips the fresh database, whose name lacks the word, and SQLite's rollback journals, which
    // are named after their database with -journal added.
    if (name.find("damaged") == std::string::npos || name.ends_with("-journal")) continue;
    ++setAside;
    std::stringstream kept;
    kept << std::ifstream(f.path()).rdbuf();
    EXPECT_EQ(kept.str(), "this is not a database, not at all");
  }
  EXPECT_EQ(setAside, 1);
}

// Every value on the command line is read whole, or refused naming the option (exit
// code 2): "1/30" once ran at 1 s a frame, "12abc" was 12, "" was no value at all.
TEST_F(Executable, EveryOptionValueIsParsedStrictly) {
  struct Case {
    const char* args;
    const char* says;  // empty: accepted
  };
  // Many refused rows begin like a good value or lie just past a limit: 12abc starts with a
  // number, and 4294967296 is one more than an unsigned 32-bit integer can hold.
  const Case cases[] = {
      {"--dt 1/30", ""},
      {"--dt 0.02", ""},
      {"--dt 1/0", "bad value '1/0' for --dt"},
      {"--dt 0", "for --dt"},
      {"--dt 2", "at most 1"},
      {"--dt 1/30s", "for --dt"},
      {"--dt 0.5x", "for --dt"},
      {"--dt nan", "for --dt"},
      {"--dt ''", "--dt needs a value"},
      {"--max-frames 12abc", "for --max-frames"},
      {"--max-frames -1", "for --max-frames"},
      {"--max-frames 1e3", "for --max-frames"},
      {"--max-frames 99999999999999999999999", "for --max-frames"},
      {"--seed 4294967296", "for --seed"},
      {"--seed -1", "for --seed"},
      {"--seed ' 7'", "for --seed"},
      {"--screens 1280x720", ""},
      {"--screens 0x10", "for --screens"},
      {"--screens 1280x", "for --screens"},
      {"--screens 1280x720x3", "for --screens"},
      {"--screens 99999x720", "from 1 to 7680"},
      {"--screens 1280", "WIDTHxHEIGHT"},
      {"--map ''", "--map needs a value"},
      {"--record ''", "--record needs a value"},
      {"--data-dir ''", "--data-dir needs a value"},
      {"--scene ../../x", "not a path"},
      {"--scene /etc/passwd", "not a path"},
      {"--scene levels/2_GamePlay", "not a path"},
      {"--scene ..", "not a path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ProcessRun r = relayhaul(headless() + " " + c.args, "frames 3\ndump TimerBg\n");
    if (*c.says == 0) {
      EXPECT_EQ(r.exitCode, 2) << "runs: the menu has no TimerBg, line 2 says so. " << r.err;
      EXPECT_NE(r.err.find("script line 2"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.exitCode, 2) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty()) << "nothing runs";
    }
  }
  // The fraction is the frame's step.
  ProcessRun r = relayhaul(headless() + " --dt 1/30", "frames 3\ndump\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Three frames of 1/30 s make 0.1 s; at the default 1/60 s they would make 0.05 s.
  EXPECT_NEAR(jsonLines(r.out).back()["realtime"].get<double>(), 0.1, 1e-6);
}

// The files the game writes on request, aimed at a planted link or a device: refused
// with the reason, the link's target untouched.
TEST_F(Executable, WrittenFilesAreNeverWrittenThroughALinkOrOverADevice) {
  // Lies beside the data directory, not inside it, so TearDown() does not remove it and the test
  // has to do so at its end.
  const auto dir = data.parent_path() / (data.filename().string() + "-out");
  std::filesystem::create_directories(dir);
  const auto victim = dir / "victim.txt";
  std::ofstream(victim) << "precious";
  std::filesystem::create_symlink(victim, dir / "link.png");
  struct Case {
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      {"--write-icon " + (dir / "link.png").string(), "symbolic link"},
      {"--map " + (dir / "link.png").string(), "symbolic link"},
      {"--write-icon /dev/null", "device"},
      {"--map " + dir.string(), "folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ProcessRun r = relayhaul(c.args);
    // Exit code 1, not 2: the option itself is well formed, and the refusal concerns the file it
    // points at.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  std::ifstream in(victim);
  std::string v;
  in >> v;
  EXPECT_EQ(v, "precious");
  // Still a character device, so no run replaced it with an ordinary file.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  std::filesystem::remove_all(dir);
}

}  // namespace
