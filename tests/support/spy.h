#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace testing_support {

// Records which hooks fired, in order, into a shared journal.
class Spy : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Spy";
  static inline std::vector<std::string>* journal = nullptr;
  std::string label = "spy";
  int updates = 0;

  void note(const std::string& hook) {
    if (journal) journal->push_back(label + "." + hook);
  }
  void Awake() override { note("Awake"); }
  void Start() override { note("Start"); }
  void Update() override {
    ++updates;
    note("Update");
  }
  void OnDisable() override { note("OnDisable"); }
  void OnDestroy() override { note("OnDestroy"); }
  void OnTriggerEnter(engine::Collider& other) override { note("Trigger:" + other.gameObject().name()); }
  void Ping() { note("Ping"); }
};

// An engine with the spy types and no game, on an in-memory store.
inline std::unique_ptr<engine::Engine> makeEngine(std::filesystem::path sceneDir = {}) {
  engine::EngineConfig config;
  config.sceneDir = std::move(sceneDir);
  config.registerComponents = [](engine::Registry& r) {
    r.add<Spy>().field("label", &Spy::label).method("Ping", &Spy::Ping);
  };
  return std::make_unique<engine::Engine>(std::move(config));
}

}  // namespace testing_support
