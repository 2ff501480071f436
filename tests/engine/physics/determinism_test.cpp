#include <gtest/gtest.h>

#include <sstream>

#include "support/session_fixture.h"
#include "tests/engine/physics/physics_fixture.h"

namespace {

// Towing round bends, braking, a crate tumbling down.
constexpr const char* kScript = R"(
frames 30
drive 1 0.4 0
wait 3
drive 0.5 -1 0
wait 2
drive 0 0 1
wait 2
dump
drive 1 1 0
wait 2
dump
)";

std::string dumpsOf(const std::string& script) {
  std::vector<std::string> dumps;
  app::Session s(physics_fixture::options("physics_track"),
                 [&](const nlohmann::json& line) {
                   if (line.value("kind", "") == "state") dumps.push_back(line.dump());
                 });
  std::istringstream in(script);
  std::ostringstream errors;
  s.runScript(in, errors);
  std::string all;
  for (const auto& d : dumps) all += d + "\n";
  return all;
}

TEST(PhysicsDeterminism, TwoRunsOfTheSameScriptPrintTheSameDump) {
  std::string first = dumpsOf(kScript);
  std::string second = dumpsOf(kScript);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  // And the run did move things: the truck left its start and the crate fell.
  auto truck = nlohmann::json::parse(first.substr(0, first.find('\n')));
  for (const auto& o : truck["objects"]) {
    if (o["name"] == "Player_Truck") {
      EXPECT_GT(o["position"][2].get<float>(), 5.0f);
      EXPECT_LT(o["speed"].get<float>(), 1.0f);  // braked to a stop
    }
    if (o["name"] == "Crate") {
      EXPECT_LT(o["position"][1].get<float>(), 1.0f);
    }
  }
}

TEST(PhysicsDeterminism, DriveCommandMovesTheFollowedVehicleAndTheDumpShowsItsSpeed) {
  app::Session s(physics_fixture::options("physics_track"));
  testing_support::run(s, {"frames 30", "drive 1 0 0", "wait 2"});
  auto truck = testing_support::object(s, "Player_Truck");
  EXPECT_GT(truck["speed"].get<float>(), 10.0f);
  EXPECT_GT(truck["velocity"][2].get<float>(), 2.5f);
  auto car = testing_support::object(s, "Player_Car");
  EXPECT_EQ(car["speed"].get<float>(), 0);  // held, not driven
  EXPECT_TRUE(car["kinematic"].get<bool>());
}

}  // namespace
