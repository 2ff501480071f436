#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/packages/ui.h"
#include "engine/physics/bodies.h"
#include "game/gameplay/AdRequests.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/missions/DeliveryPointScript.h"
#include "game/state/GameManager.h"
#include "support/session_fixture.h"

namespace missions_test {

// A gameplay session playing `level` ("levelConditions"; "Level" = `unlocked`), after
// its first frame: the level is set up and the first leg is driving.
inline std::unique_ptr<app::Session> startLevel(int level, int unlocked = 1) {
  auto s = std::make_unique<app::Session>(testing_support::sceneOptions("2_GamePlay"));
  testing_support::run(*s, {"prefs set levelConditions int " + std::to_string(level),
                            "prefs set Level int " + std::to_string(unlocked), "frames 1"});
  return s;
}

inline void run(app::Session& s, const std::string& line) { testing_support::run(s, {line}); }

// Scene objects, active or not, by name (the first of that name in creation order).
inline engine::GameObject& anyNamed(app::Session& s, std::string_view name) {
  for (engine::GameObject* o : s.engine().objects())
    if (o->name() == name) return *o;
  ADD_FAILURE() << "no object named " << name;
  return s.engine().find(name);  // throws: the test stops here
}

inline GamePlayScript& controller(app::Session& s) {
  return s.engine().find("TimerBg").get<GamePlayScript>();
}
inline DeliveryPointScript& delivery(app::Session& s, std::string_view vehicle) {
  return anyNamed(s, vehicle).get<DeliveryPointScript>();
}
inline bool kinematic(app::Session& s, std::string_view name) {
  return anyNamed(s, name).get<engine::RigidBody>().isKinematic();
}
inline GameManager& flags() { return GameManager::Instance(); }
inline double now(app::Session& s) { return s.engine().time().realtime(); }

// Real times of the interstitial requests so far: without an ad service each is the
// request seam's error line; with one, the SDK's show call.
inline std::vector<double> advertTimes(const app::Session& s) {
  std::vector<double> out;
  for (const auto& l : s.lines()) {
    bool seam = l["kind"] == "log" && l["text"] == game::gameplay::kNoAdService;
    bool sdk = l["kind"] == "ads" && l.value("format", "") == "interstitial" &&
               l.value("op", "") == "show";
    if (seam || sdk) out.push_back(l["realtime"]);
  }
  return out;
}

inline std::vector<std::string> errors(const app::Session& s) {
  std::vector<std::string> out;
  for (const auto& t : testing_support::logTexts(s, "error"))
    if (t != game::gameplay::kNoAdService) out.push_back(t);
  return out;
}

// Runs single frames until `done` holds, at most `limit`; returns whether it did.
template <class F>
bool runUntil(app::Session& s, F done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    s.frames(1);
  }
  return done();
}

inline constexpr double kFrame = 1.0 / 60.0;

}  // namespace missions_test
