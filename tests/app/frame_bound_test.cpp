// --max-frames N: the session runs exactly N frames, whatever the script asks for,
// and no command after the Nth frame runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "support/process_run.h"
#include "support/session_fixture.h"

namespace {

// Each case is checked twice, after its own request and after three more frames. wait 1 asks for
// 60 frames: under a bound of 60 the session has ended and the extra frames add nothing, while
// under 61 it is still open and one of the three runs, giving 61 and not 63.
TEST(FrameBound, ASessionRunsExactlyTheBoundWhateverItIsAskedFor) {
  struct Case {
    uint64_t bound;
    const char* asked;
  };
  for (const Case& c : {Case{1, "frames 5"}, Case{7, "frames 100"}, Case{7, "wait 10"},
                        Case{60, "wait 1"}, Case{61, "wait 1"}}) {
    SCOPED_TRACE(std::string(c.asked) + " under a bound of " + std::to_string(c.bound));
    auto o = testing_support::sceneOptions();
    o.maxFrames = c.bound;
    app::Session s(o);
    testing_support::run(s, {c.asked});
    // 1000 stands for the larger requests; it only has to exceed the bounds paired with them,
    // which are 7 or less.
    const uint64_t askedFor = std::string(c.asked) == "wait 1" ? 60 : 1000;
    EXPECT_EQ(s.engine().time().frameCount(), std::min(c.bound, askedFor));
    EXPECT_EQ(s.ended(), c.bound <= askedFor);
    testing_support::run(s, {"frames 3"});
    EXPECT_EQ(s.engine().time().frameCount(), std::min(c.bound, askedFor + 3));
  }
}

TEST(FrameBound, TheExecutableStopsTheScriptAtTheBound) {
  const auto dir = std::filesystem::temp_directory_path() / ("relayhaul-bound-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // A frame and a dump, again and again: the dumps show which frames ran commands.
  std::string script;
  // Fifteen rounds outlast the largest bound, 10, so the bound and not the end of the script stops
  // each run.
  for (int i = 0; i < 15; ++i) script += "frames 1\ndump Title\n";
  for (int bound : {1, 4, 10}) {
    SCOPED_TRACE("--max-frames " + std::to_string(bound));
    auto r = testing_support::runCommand(std::string(RELAYHAUL_BINARY) +
                                             " --headless --jsonl --script - --data-dir " +
                                             (dir / "data").string() + " --max-frames " +
                                             std::to_string(bound),
                                         dir, script);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<int> dumped;
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);) {
      auto j = nlohmann::json::parse(l);
      if (j.value("kind", "") == "state") dumped.push_back(j["frame"].get<int>());
    }
    // Frame N runs; nothing after it does.
    std::vector<int> expected;
    // The dump that follows the last frame is not run, so that frame is absent: a bound of 4 gives
    // 1, 2, 3 and a bound of 1 gives an empty list.
    for (int f = 1; f < bound; ++f) expected.push_back(f);
    EXPECT_EQ(dumped, expected);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
