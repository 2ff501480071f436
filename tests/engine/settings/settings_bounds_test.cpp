// Each number of the settings file at the edges of what it accepts: the ends of a
// range are kept (a frame-rate cap of 0 runs uncapped), one step outside is one
// error line and the default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/settings/settings.h"

namespace {

TEST(SettingsBounds, TheEndsOfEachRangeAreKeptAndOneStepOutIsRefused) {
  struct Case {
    const char* json;
    bool accepted;
  };
  for (const Case& c : {Case{R"({"frameRateCap": 0})", true}, Case{R"({"frameRateCap": 1000})", true},
                        Case{R"({"frameRateCap": -1})", false}, Case{R"({"frameRateCap": 1001})", false},
                        Case{R"({"masterVolume": 0})", true}, Case{R"({"masterVolume": 1})", true},
                        Case{R"({"masterVolume": 1.5})", false}, Case{R"({"musicVolume": -0.1})", false}}) {
    SCOPED_TRACE(c.json);
    char pattern[] = "/tmp/relayhaul_settings_bounds_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    const auto file = dir / "settings.json";
    std::ofstream(file) << c.json;
    engine::Log log;
    std::vector<std::string> errors;
    log.addSink([&](engine::LogLevel l, std::string_view t) {
      if (l == engine::LogLevel::Error) errors.emplace_back(t);
    });
    auto s = engine::SettingsFile::load(file, log);
    EXPECT_EQ(errors.empty(), c.accepted) << (errors.empty() ? "" : errors.front());
    if (std::string(c.json) == R"({"frameRateCap": 0})") {
      EXPECT_EQ(s.values().frameRateCap, 0) << "0 is uncapped, not the default";
    }
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
