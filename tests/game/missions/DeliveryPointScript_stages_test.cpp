// Walks every level's stage table through a real gameplay session: each arrival is
// driven in with `enter`, and the world after each stage is compared with what the
// table's actions say it must be (a small model of the world, built from the
// actions one by one, independent of how the game applies them).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "game/frontend/fade_script.h"
#include "game/gameplay/GroundPlacement.h"
#include "game/missions/StageTables.h"
#include "game/state/keys.h"
#include "mission_support.h"

using namespace missions_test;
using stages::ActionKind;
using stages::Vehicle;

namespace {

const char* const kPlaced[] = {"DeliveryPoint", "Player_Truck", "Player_Car", "Dummy_Truck"};

const char* vehicleName(Vehicle v) { return v == Vehicle::Truck ? "Player_Truck" : "Player_Car"; }

struct Placement {
  engine::Vec3 pos, rot;
};

// What the world must look like after the stages applied so far.
struct Model {
  std::map<std::string, Placement> placed;
  std::map<engine::GameObject*, bool> active;  // list entries
  bool truckKinematic = false, trailerKinematic = false, carKinematic = false;
  bool armed[2] = {true, true};  // truck, car
  bool carController = false;
  engine::GameObject* cameraTarget = nullptr;
  float distance = 0, height = 0;
  engine::GameObject* minimapTarget = nullptr;
  bool iconVisible[2] = {true, true};
  bool markerActive[2] = {false, false};
};

struct World {
  app::Session& s;
  GamePlayScript& play;
  engine::GameObject& truck;
  engine::GameObject& car;
  engine::VehicleCamera& camera;
  engine::MinimapSystem& minimap;

  explicit World(app::Session& session)
      : s(session),
        play(controller(session)),
        truck(anyNamed(session, "Player_Truck")),
        car(anyNamed(session, "Player_Car")),
        camera(anyNamed(session, "MainVehicleCamera").get<engine::VehicleCamera>()),
        minimap(anyNamed(session, "MapSystemRoot").get<engine::MinimapSystem>()) {}

  engine::GameObject& marker(int i) { return *play.PlayerMap[static_cast<size_t>(i)]; }
  engine::GameObject& vehicle(Vehicle v) { return v == Vehicle::Truck ? truck : car; }

  std::vector<engine::ObjectRef>& list(DeliveryPointScript& d, stages::PropList l) {
    switch (l) {
      case stages::PropList::cars: return d.cars;
      case stages::PropList::scars: return d.scars;
      case stages::PropList::helpers: return d.helpers;
      case stages::PropList::PCars: break;
    }
    return play.PCars;
  }

  // The world as the scene set-up left it.
  Model observe() {
    Model m;
    for (const char* n : kPlaced) {
      engine::Transform& t = anyNamed(s, n).transform();
      m.placed[n] = {t.localPosition(), t.eulerAngles()};
    }
    for (auto* d : {&delivery(s, "Player_Truck"), &delivery(s, "Player_Car")})
      for (auto l : {stages::PropList::cars, stages::PropList::scars, stages::PropList::helpers,
                     stages::PropList::PCars})
        for (auto& ref : list(*d, l)) m.active[ref.get()] = ref->activeSelf();
    m.truckKinematic = kinematic(s, "Player_Truck");
    m.trailerKinematic = kinematic(s, "Model_Trailer");
    m.carKinematic = kinematic(s, "Player_Car");
    m.carController = flags().carController;
    m.cameraTarget = camera.target.get();
    m.distance = camera.distance;
    m.height = camera.height;
    m.minimapTarget = minimap.target.get();
    for (int i = 0; i < 2; ++i) {
      m.iconVisible[i] = marker(i).get<engine::MinimapIcon>().visible;
      m.markerActive[i] = marker(i).activeSelf();
    }
    return m;
  }

  void apply(Model& m, const stages::Action& a, DeliveryPointScript& arriving) {
    switch (a.kind) {
      case ActionKind::Move:
        m.placed[std::string(a.name)] = {a.pos, a.rot};
        break;
      case ActionKind::Show:
      case ActionKind::Hide:
        m.active[list(arriving, a.list).at(static_cast<size_t>(a.index)).get()] =
            a.kind == ActionKind::Show;
        break;
      case ActionKind::Release:
        if (a.vehicle == Vehicle::Car) {
          m.carKinematic = false;
        } else {
          m.truckKinematic = false;
          m.trailerKinematic = false;
        }
        break;
      case ActionKind::Rearm:
        m.armed[a.vehicle == Vehicle::Truck ? 0 : 1] = true;
        break;
      case ActionKind::HandOver: {
        const bool toCar = a.vehicle == Vehicle::Car;
        m.carController = toCar;
        m.cameraTarget = &vehicle(a.vehicle);
        m.distance = toCar ? 7 : 17;
        m.height = toCar ? 3 : 10;
        m.minimapTarget = &vehicle(a.vehicle);
        m.iconVisible[0] = !toCar;
        m.iconVisible[1] = toCar;
        m.markerActive[toCar ? 1 : 0] = true;
        break;
      }
      case ActionKind::ShowHud:
        break;
    }
  }

  void expectMatches(const Model& m, const std::string& where) {
    SCOPED_TRACE(where);
    for (const auto& [name, p] : m.placed) {
      engine::Transform& t = anyNamed(s, name).transform();
      const auto* ground = s.engine().findComponent<engine::Terrain>();
      if (game::gameplay::standsOnWheels(name) && ground && ground->contains(p.pos[0], p.pos[2])) {
        // Set down on the ground at the table's place and heading.
        EXPECT_NEAR(t.localPosition().x, p.pos[0], 0.3) << name;
        EXPECT_NEAR(t.localPosition().z, p.pos[2], 0.3) << name;
        EXPECT_NEAR(std::remainder(t.eulerAngles().y - p.rot[1], 360.0f), 0, 1e-2) << name;
        continue;
      }
      if (name == "DeliveryPoint" && ground && ground->contains(p.pos[0], p.pos[2])) {
        // At the table's place and heading, over the ground there.
        EXPECT_NEAR(t.localPosition().x, p.pos[0], 1e-3);
        EXPECT_NEAR(t.localPosition().z, p.pos[2], 1e-3);
        EXPECT_NEAR(t.localPosition().y,
                    ground->heightAt(p.pos[0], p.pos[2]) + game::gameplay::kDeliveryAboveGround, 1e-3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(t.eulerAngles()[i], p.rot[i], 1e-3) << name << " rotation " << i;
        continue;
      }
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t.localPosition()[i], p.pos[i], 1e-3) << name << " position " << i;
        EXPECT_NEAR(t.eulerAngles()[i], p.rot[i], 1e-3) << name << " rotation " << i;
      }
    }
    for (const auto& [object, active] : m.active)
      EXPECT_EQ(object->activeSelf(), active) << object->path();
    EXPECT_EQ(kinematic(s, "Player_Truck"), m.truckKinematic);
    EXPECT_EQ(kinematic(s, "Model_Trailer"), m.trailerKinematic);
    EXPECT_EQ(kinematic(s, "Player_Car"), m.carKinematic);
    EXPECT_EQ(!delivery(s, "Player_Truck").onetime, m.armed[0]) << "truck armed";
    EXPECT_EQ(!delivery(s, "Player_Car").onetime, m.armed[1]) << "car armed";
    EXPECT_EQ(flags().carController, m.carController);
    EXPECT_EQ(camera.target.get(), m.cameraTarget);
    EXPECT_FLOAT_EQ(camera.distance, m.distance);
    EXPECT_FLOAT_EQ(camera.height, m.height);
    EXPECT_EQ(minimap.target.get(), m.minimapTarget);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(marker(i).get<engine::MinimapIcon>().visible, m.iconVisible[i]) << "icon " << i;
      EXPECT_EQ(marker(i).activeSelf(), m.markerActive[i]) << "marker " << i;
    }
  }

  void expectHudShown() {
    EXPECT_FALSE(play.onetime) << "countdown runs again";
    EXPECT_TRUE(play.Map->activeSelf());
    EXPECT_FLOAT_EQ(s.engine().find("Gas").get<engine::UIImage>().color.a, 1);
  }
};

class DeliveryPointScriptStages : public ::testing::TestWithParam<int> {};

TEST_P(DeliveryPointScriptStages, WholeChainFromFirstArrivalToCompletion) {
  const int level = GetParam();
  auto session = startLevel(level, level);
  app::Session& s = *session;
  World w(s);
  auto& fadeImage = anyNamed(s, "FadeImage");
  Model m = w.observe();

  const auto arrivals = stages::levelArrivals(level);
  ASSERT_FALSE(arrivals.empty());
  for (size_t n = 1; n <= arrivals.size(); ++n) {
    const stages::Arrival& arrival = arrivals[n - 1];
    const std::string where = "level " + std::to_string(level) + " arrival " + std::to_string(n);
    SCOPED_TRACE(where);
    DeliveryPointScript& arriving = delivery(s, vehicleName(arrival.arriving));
    const double t0 = now(s);
    run(s, std::string("enter ") + vehicleName(arrival.arriving) + " DeliveryPoint");

    EXPECT_EQ(flags().Counter, static_cast<int>(n));
    EXPECT_TRUE(arriving.onetime);
    EXPECT_TRUE(w.play.onetime) << "HUD hidden, countdown halted";
    EXPECT_FALSE(w.play.Map->activeSelf());
    m.armed[arrival.arriving == Vehicle::Truck ? 0 : 1] = false;

    if (arrival.completes) {
      const char* panel = level == 8 ? "Win" : "LevelComplete";
      const char* other = level == 8 ? "LevelComplete" : "Win";
      EXPECT_TRUE(flags().win);
      EXPECT_TRUE(kinematic(s, "Player_Car"));
      EXPECT_TRUE(s.engine().platform().audioPaused());
      EXPECT_FALSE(fadeImage.activeSelf()) << "no fade on completion";
      EXPECT_EQ(engine::PlayerPrefs::GetInt(keys::kLevel), std::min(level + 1, 8));
      run(s, "wait 1.05");
      engine::Vec3 p = anyNamed(s, panel).transform().localPosition();
      EXPECT_FLOAT_EQ(p.x, 0);
      EXPECT_FLOAT_EQ(p.y, 0);
      EXPECT_FLOAT_EQ(anyNamed(s, other).transform().localPosition().y, 20) << "other panel stays";
      run(s, "wait 1");
      auto ads = advertTimes(s);
      ASSERT_EQ(ads.size(), 1u);
      EXPECT_GE(ads[0] - t0, 1.5 - 1e-6);
      EXPECT_LE(ads[0] - t0, 1.5 + 3 * kFrame);
      // Both vehicles stay disarmed: nothing more is counted.
      run(s, "enter Player_Car DeliveryPoint");
      run(s, "enter Player_Truck DeliveryPoint");
      EXPECT_EQ(flags().Counter, static_cast<int>(n));
      EXPECT_EQ(engine::PlayerPrefs::GetInt(keys::kLevel), std::min(level + 1, 8));
      EXPECT_EQ(errors(s), std::vector<std::string>{});
      return;
    }

    // Frozen at once; the fade covers the screen while the stage waits.
    if (arrival.arriving == Vehicle::Truck) {
      EXPECT_TRUE(kinematic(s, "Player_Truck"));
      EXPECT_TRUE(kinematic(s, "Model_Trailer"));
      m.truckKinematic = m.trailerKinematic = true;
    } else {
      EXPECT_TRUE(kinematic(s, "Player_Car"));
      m.carKinematic = true;
    }
    EXPECT_TRUE(fadeImage.activeSelf());

    ASSERT_TRUE(runUntil(s, [&] { return !w.play.onetime; }, 120)) << "stage never applied";
    EXPECT_GE(now(s) - t0, 1.0 - 1e-6);
    EXPECT_LE(now(s) - t0, 1.0 + 2 * kFrame);
    EXPECT_GE(fadeImage.get<engine::UIImage>().color.a, 1.0f) << "screen covered";
    for (const stages::Action& a : arrival.actions) w.apply(m, a, arriving);
    w.expectMatches(m, where);
    w.expectHudShown();

    run(s, "wait 2");
    EXPECT_FALSE(fadeImage.activeSelf()) << "fade over";
    EXPECT_FALSE(s.engine().platform().audioPaused());
    w.expectHudShown();
  }
  ADD_FAILURE() << "level never completed";
}

INSTANTIATE_TEST_SUITE_P(AllLevels, DeliveryPointScriptStages, ::testing::Range(1, 9),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

}  // namespace
