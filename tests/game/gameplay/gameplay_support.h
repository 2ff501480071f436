#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "game/gameplay/AdRequests.h"
#include "game/state/GameManager.h"
#include "support/session_fixture.h"

namespace gameplay_test {

// A session in the gameplay scene with "levelConditions" = level, after its first
// frame (Start and the first countdown step have run).
inline std::unique_ptr<app::Session> startLevel(
    int level, float dt = 1.0f / 60.0f,
    engine::Reachability net = engine::Reachability::LocalArea) {
  app::SessionOptions o = testing_support::sceneOptions("2_GamePlay");
  o.dt = dt;
  o.network = net;
  auto s = std::make_unique<app::Session>(o);
  s->command("prefs set levelConditions int " + std::to_string(level));
  s->command("frames 1");
  return s;
}

// Any object of the scene, active or not, by its path ("Player_Truck/TruckMapIcon").
inline nlohmann::json anyObject(const app::Session& s, std::string_view path) {
  const nlohmann::json state = s.dump();
  for (const auto& o : state["objects"])
    if (o["path"] == path) return o;
  return nullptr;
}

inline nlohmann::json controller(const app::Session& s) {
  return testing_support::component(s, "TimerBg", "GamePlayScript");
}

inline std::string timerText(const app::Session& s) {
  return testing_support::object(s, "Timer")["text"];
}

inline float alpha(const app::Session& s, std::string_view image) {
  return testing_support::object(s, image)["color"][3];
}

inline float localX(const app::Session& s, std::string_view path) {
  return anyObject(s, path)["localPosition"][0];
}

inline bool kinematic(const app::Session& s, std::string_view vehicle) {
  return anyObject(s, vehicle)["kinematic"];
}

// Interstitial requests so far: without an ad service each is the request seam's
// error line; with one, the SDK's show or load call.
inline int interstitialRequests(const app::Session& s) {
  int n = 0;
  for (const auto& l : s.linesOf("log"))
    if (l["text"] == game::gameplay::kNoAdService) ++n;
  for (const auto& l : s.linesOf("ads"))
    if (l.value("format", "") == "interstitial" && l.value("op", "") == "show") ++n;
  return n;
}

// Real time of the first interstitial request; negative when none.
inline double firstInterstitialAt(const app::Session& s) {
  for (const auto& l : s.lines()) {
    if (l["kind"] == "log" && l["text"] == game::gameplay::kNoAdService) return l["realtime"];
    if (l["kind"] == "ads" && l.value("format", "") == "interstitial" &&
        l.value("op", "") == "show")
      return l["realtime"];
  }
  return -1;
}

// Scene loads completed so far, as "name/how".
inline std::vector<std::string> sceneLoads(const app::Session& s) {
  std::vector<std::string> out;
  for (const auto& l : s.linesOf("event"))
    if (l["event"] == "scene") out.push_back(std::string(l["name"]) + "/" + std::string(l["how"]));
  return out;
}

inline int clicks(const app::Session& s) {
  int n = 0;
  for (const auto& l : s.linesOf("event"))
    if (l["event"] == "sound" && l["object"] == "ClickSound") ++n;
  return n;
}

// Runs single frames until `done` holds (at most `limit` frames); returns whether it did.
template <class F>
bool runUntil(app::Session& s, F done, int limit = 100000) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    s.frames(1);
  }
  return done();
}

}  // namespace gameplay_test
