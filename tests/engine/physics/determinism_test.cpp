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

// The one object of that name in a dump; null when there is none (or several).
nlohmann::json named(const nlohmann::json& dump, const std::string& name) {
  nlohmann::json found;
  int count = 0;
  for (const auto& o : dump["objects"])
    if (o["name"] == name) {
      found = o;
      ++count;
    }
  return count == 1 ? found : nlohmann::json();
}

TEST(PhysicsDeterminism, TwoRunsOfTheSameScriptPrintTheSameDump) {
  std::string first = dumpsOf(kScript);
  std::string second = dumpsOf(kScript);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  // And the run did move things: the truck left its start and the crate fell.
  auto first_dump = nlohmann::json::parse(first.substr(0, first.find('\n')));
  const nlohmann::json truck = named(first_dump, "Player_Truck");
  const nlohmann::json crate = named(first_dump, "Crate");
  ASSERT_FALSE(truck.is_null()) << "no Player_Truck in the dump";
  ASSERT_FALSE(crate.is_null()) << "no Crate in the dump";
  EXPECT_GT(truck["position"][2].get<float>(), 5.0f);
  EXPECT_LT(truck["speed"].get<float>(), 1.0f);  // braked to a stop
  EXPECT_LT(crate["position"][1].get<float>(), 1.0f);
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
