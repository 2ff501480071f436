// A long scripted run of level 1 on the real scenes, its final state reduced to one
// hash. Any change to what the game does in that run (physics, stages, timers, HUD)
// changes the hash.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "support/session_fixture.h"

namespace {

// The golden hash of the run below. It changes, on purpose, whenever the scenes, the
// terrain or the game's behaviour change. To update it: run
//   build/tests/relayhaul_tests --gtest_filter='GoldenRun.*'
// check that the change of behaviour is the one intended, and paste the value the
// failure message prints here.
constexpr uint64_t kGoldenLevel1Hash = 0xc4962dec2670e4b8;

constexpr const char* kScript[] = {
    "prefs set levelConditions int 1",
    "prefs set Level int 1",
    "frames 1",
    "drive 1 0 0",
    "wait 4",
    "drive 0.8 0.3 0",
    "wait 3",
    "drive 1 -0.4 0",
    "wait 3",
    "drive 0 0 1",
    "wait 2",
    "call TimerBg GamePlayScript.btnPause",
    "wait 1",
    "call TimerBg GamePlayScript.btnResume",
    "drive 1 0.1 0",
    "wait 8",
    "drive 0 0 1",
    "wait 3",
};

// FNV-1a over the state, numbers rounded to millimetres and thousandths of a degree
// so the last bits of a float do not decide it.
void mix(uint64_t& h, std::string_view s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
}

void hashJson(uint64_t& h, const nlohmann::json& j) {
  char buf[48];
  switch (j.type()) {
    case nlohmann::json::value_t::object:
      mix(h, "{");
      for (const auto& [k, v] : j.items()) {
        mix(h, k);
        mix(h, ":");
        hashJson(h, v);
      }
      mix(h, "}");
      break;
    case nlohmann::json::value_t::array:
      mix(h, "[");
      for (const auto& v : j) hashJson(h, v);
      mix(h, "]");
      break;
    case nlohmann::json::value_t::number_float: {
      double v = j.get<double>();
      std::snprintf(buf, sizeof buf, "%.3f", v == 0 ? 0.0 : v);  // no "-0.000"
      if (std::string_view(buf) == "-0.000") std::snprintf(buf, sizeof buf, "0.000");
      mix(h, buf);
      break;
    }
    default: mix(h, j.dump());
  }
}

TEST(GoldenRun, Level1EndsInTheRecordedState) {
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  for (const char* line : kScript) testing_support::run(s, {line});
  const nlohmann::json state = s.dump();
  ASSERT_GT(state["objects"].size(), 10u);
  ASSERT_GT(s.engine().time().frameCount(), 1400u) << "the whole run was played";
  uint64_t h = 14695981039346656037ull;
  hashJson(h, state);
  char value[24];
  std::snprintf(value, sizeof value, "0x%016" PRIx64, h);
  EXPECT_EQ(h, kGoldenLevel1Hash) << "the run ended in another state; if intended, set "
                                  << "kGoldenLevel1Hash in " << __FILE__ << " to " << value;
}

}  // namespace
