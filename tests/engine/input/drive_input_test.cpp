// The driven vehicle's one input seam: each axis goes to its highest holder
// (player over autopilot over a script's `drive`), and one let go of is set to 0
// once, then left alone.
#include "engine/input/drive_input.h"

#include <gtest/gtest.h>

#include "engine/physics/vehicle_controller.h"

namespace {

using engine::DriveAxis;
using engine::DriveInput;
using engine::DriveSource;

// In the order `hold` takes its three values, so a case's expected result reads like its calls.
struct Axes {
  float throttle, steer, brake;
};

// Each case makes its holds on a new seam, and one `apply` writes the outcome to a new vehicle, so
// nothing carries over between cases.
TEST(DriveInput, EachAxisGoesToItsHighestHolder) {
  struct Case {
    const char* what;
    void (*hold)(DriveInput&);
    Axes expected;
  };
  const Case cases[] = {
      {"a script alone", [](DriveInput& d) { d.hold(DriveSource::Script, 0.5f, -0.2f, 0); },
       {0.5f, -0.2f, 0}},
      {"the autopilot over a held drive",
       [](DriveInput& d) {
         d.hold(DriveSource::Script, 1, 1, 0);
         // Holding an axis at 0 is still holding it: the autopilot's throttle of 0 beats the
         // script's 1.
         d.hold(DriveSource::Autopilot, 0, 0.3f, 1);
       },
       {0, 0.3f, 1}},
      {"Gas on the screen with the keys steering",
       [](DriveInput& d) {
         d.hold(DriveSource::Script, 0, -1, 0);
         // Holds one axis only, so the steering of -1 stays with the script.
         d.hold(DriveSource::Player, DriveAxis::Throttle, 1);
       },
       {1, -1, 0}},
      {"the player over the autopilot, axis by axis",
       [](DriveInput& d) {
         d.hold(DriveSource::Autopilot, 0.4f, 0.1f, 0);
         d.hold(DriveSource::Player, DriveAxis::Steer, -1);
       },
       {0.4f, -1, 0}},
      {"a released player falls back to the script",
       [](DriveInput& d) {
         d.hold(DriveSource::Script, 0.7f, 0, 0);
         d.hold(DriveSource::Player, DriveAxis::Throttle, -1);
         // The script's 0.7 was kept underneath all along and counts again once the player lets
         // go.
         d.release(DriveSource::Player, DriveAxis::Throttle);
       },
       {0.7f, 0, 0}},
  };
  for (const Case& c : cases) {
    DriveInput seam;
    engine::VehicleController vehicle;
    c.hold(seam);
    seam.apply(&vehicle);
    EXPECT_FLOAT_EQ(vehicle.throttle, c.expected.throttle) << c.what;
    EXPECT_FLOAT_EQ(vehicle.steer, c.expected.steer) << c.what;
    EXPECT_FLOAT_EQ(vehicle.brake, c.expected.brake) << c.what;
  }
}

TEST(DriveInput, AnAxisLetGoOfIsZeroedOnceThenLeftAlone) {
  DriveInput seam;
  engine::VehicleController vehicle;
  EXPECT_FALSE(seam.busy()) << "nobody holds anything: no look-up, no write";
  vehicle.brake = 0.25f;  // set by the scene, say
  seam.hold(DriveSource::Player, DriveAxis::Throttle, 1);
  seam.apply(&vehicle);
  EXPECT_FLOAT_EQ(vehicle.throttle, 1);
  EXPECT_FLOAT_EQ(vehicle.brake, 0.25f) << "an axis nobody held is not touched";
  // Without an axis named, the player lets go of everything held. The seam stays busy until the
  // next `apply` has written the 0 that is still owed.
  seam.release(DriveSource::Player);
  ASSERT_TRUE(seam.busy());
  seam.apply(&vehicle);
  EXPECT_FLOAT_EQ(vehicle.throttle, 0) << "let go: the pedal comes up";
  EXPECT_FALSE(seam.busy());
  vehicle.throttle = 0.6f;  // a test writing the vehicle itself
  // Nothing is held and nothing is owed now, so this `apply` must not write; a second zero would
  // wipe out the 0.6.
  seam.apply(&vehicle);
  EXPECT_FLOAT_EQ(vehicle.throttle, 0.6f);
}

}  // namespace
