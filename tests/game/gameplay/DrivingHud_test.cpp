// What the driving HUD tells the player: the task of each leg for a few seconds,
// the distance to the delivery point, the speed, the pedals held and, in the pause
// menu, the steering mode that is on.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/vehicle_controller.h"
#include "gameplay_support.h"

using gameplay_test::anyObject;
using gameplay_test::controller;
using gameplay_test::runUntil;
using gameplay_test::startLevel;
using testing_support::object;

namespace {

// Takes the parents into account, so an element under a hidden panel counts as not shown.
bool shows(const app::Session& s, const char* path) { return anyObject(s, path)["activeInHierarchy"]; }
std::string text(const app::Session& s, const char* path) { return anyObject(s, path)["text"]; }
float red(const app::Session& s, const char* name) { return object(s, name)["color"][0]; }

TEST(DrivingHud, SaysWhatToDoForAFewSecondsAtTheStartAndAtEachHandOver) {
  auto s = startLevel(1);
  EXPECT_TRUE(shows(*s, "HUD/DrivingHud/Instruction"));
  EXPECT_EQ(text(*s, "HUD/DrivingHud/Instruction"), "Drive the truck to the beam");
  // Together with the wait below this brackets the display time: still shown after 3.5 s, gone
  // after 4.5 s.
  s->command("wait 3.5");
  EXPECT_TRUE(shows(*s, "HUD/DrivingHud/Instruction"));
  s->command("wait 1");
  EXPECT_FALSE(shows(*s, "HUD/DrivingHud/Instruction"));

  // The truck arrives: under the fade nothing shows; then the car's task.
  testing_support::run(*s, {"enter Player_Truck DeliveryPoint", "frames 1"});
  EXPECT_FALSE(shows(*s, "HUD/DrivingHud/Instruction"));
  EXPECT_FALSE(shows(*s, "HUD/DrivingHud/Speedometer"));
  // The flag onetime is true while the countdown is halted, so its return to false marks the end
  // of the fade. One more frame then lets the HUD catch up.
  ASSERT_TRUE(runUntil(*s, [&] { return !controller(*s)["onetime"].get<bool>(); }, 200));
  s->command("frames 1");
  EXPECT_TRUE(shows(*s, "HUD/DrivingHud/Instruction"));
  EXPECT_EQ(text(*s, "HUD/DrivingHud/Instruction"), "Park the car in the ring");
  // A pause hides it; resuming does not tell the same leg again.
  testing_support::run(*s, {"wait 4.5"});
  testing_support::run(*s, {"press Pause", "wait 1.5", "press Pause_menu/Resume", "wait 1"});
  EXPECT_FALSE(shows(*s, "HUD/DrivingHud/Instruction"));
}

TEST(DrivingHud, ShowsTheSpeedAndTheDistanceLeftWhileDrivingAndHidesThemWhenPaused) {
  auto s = startLevel(1);
  testing_support::run(*s, {"drive 1 0 0", "wait 3"});
  engine::GameObject& truck = s->engine().find("Player_Truck");
  const float kmh = truck.get<engine::VehicleController>().speed();
  // Makes sure the truck is really moving, or a display stuck at 0 km/h would pass.
  ASSERT_GT(kmh, 5);
  EXPECT_EQ(text(*s, "HUD/DrivingHud/Speedometer"), std::to_string(std::lround(kmh)) + " km/h");
  const engine::Vec3 a = truck.transform().position();
  const engine::Vec3 b = s->engine().find("DeliveryPoint").transform().position();
  // The distance is taken on the ground plane from x and z; a difference in height does not count.
  EXPECT_EQ(text(*s, "HUD/DrivingHud/DeliveryDistance"),
            std::to_string(std::lround(std::hypot(a.x - b.x, a.z - b.z))) + " m");
  testing_support::run(*s, {"press Pause", "frames 1"});
  EXPECT_FALSE(shows(*s, "HUD/DrivingHud/Speedometer"));
  EXPECT_FALSE(shows(*s, "HUD/DrivingHud/DeliveryDistance"));
}

TEST(DrivingHud, APedalHeldDarkensAndTheFadesKeepTheirAlpha) {
  struct Case {
    const char* drive;
    bool gas, brake;
  };
  // The brake pedal darkens for a positive third value and also for a negative first one, so
  // reversing shows as braking.
  for (const Case& c : {Case{"drive 1 0 0", true, false}, Case{"drive 0 0 1", false, true},
                        Case{"drive -1 0 0", false, true}, Case{"drive 0 0 0", false, false}}) {
    SCOPED_TRACE(c.drive);
    auto s = startLevel(1);
    testing_support::run(*s, {c.drive, "frames 2"});
    // Both sides are truth values: red falls below 1 exactly when the pedal is held, and a pedal
    // that is not held must stay at full red.
    EXPECT_EQ(red(*s, "Gas") < 1, c.gas);
    EXPECT_EQ(red(*s, "Brake") < 1, c.brake);
    EXPECT_EQ(gameplay_test::alpha(*s, "Gas"), 1.0f);
  }
}

TEST(DrivingHud, ThePauseMenuShowsWhichSteeringModeIsOn) {
  auto s = startLevel(1);
  s->command("frames 1");
  // The fourth colour entry is the opacity, and a button counts as lit only at exactly 1.
  auto lit = [&](const char* button) { return anyObject(*s, std::string("HUD/Pause_menu/") + button)["color"][3] == 1.0; };
  EXPECT_TRUE(lit("SteeringMode"));  // the game starts on the wheel
  EXPECT_FALSE(lit("Tilt"));
  EXPECT_FALSE(lit("Touch"));
  // Ends on the mode that was on at the start, so each of the three is also reached by switching
  // to it.
  for (const char* mode : {"Tilt", "Touch", "SteeringMode"}) {
    SCOPED_TRACE(mode);
    testing_support::run(*s, {"press Pause", "wait 1.5", std::string("press Pause_menu/") + mode, "frames 1"});
    // Checks all three buttons after each switch, so a previous mode that stays lit is caught as
    // well.
    for (const char* other : {"Tilt", "Touch", "SteeringMode"})
      EXPECT_EQ(lit(other), std::string(other) == mode) << other;
    s->command("wait 1");
  }
}

}  // namespace
