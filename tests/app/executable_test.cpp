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

std::vector<nlohmann::json> jsonLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  return lines;
}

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
    if (name.find("damaged") == std::string::npos || name.ends_with("-journal")) continue;
    ++setAside;
    std::stringstream kept;
    kept << std::ifstream(f.path()).rdbuf();
    EXPECT_EQ(kept.str(), "this is not a database, not at all");
  }
  EXPECT_EQ(setAside, 1);
}

}  // namespace
