#pragma once

#include <memory>
#include <string>

namespace engine {
class Engine;
class GameObject;
class Registry;
}  // namespace engine

namespace testing_support {

// An engine behind a forward declaration, for tests that must not see engine.h.
class BareEngine {
 public:
  BareEngine();
  ~BareEngine();
  engine::GameObject& object(std::string name);
  engine::Registry& registry();
  void frame();

 private:
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace testing_support
