#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AdsSdk;
class Clock;
class Component;
class DriveInput;
class GameObject;
class Input;
class Log;
class Physics;
struct RoadNetwork;
class Terrain;

namespace ui {

// What the screens ask of the engine that runs the game: the scene and its objects,
// time, input, the driven vehicle's seam, picking, the adverts and a guard around
// the game's hooks. The engine implements it; the screens know no more of it.
class UiHost {
 public:
  virtual const std::string& sceneName() const = 0;
  // Another value for every scene loaded (a level restarted included).
  virtual int sceneToken() const = 0;
  // Live objects in creation order (read when a scene's screens are listed).
  virtual std::vector<GameObject*> objects() const = 0;
  virtual Log& log() = 0;
  virtual const Clock& time() const = 0;
  virtual Input& input() = 0;
  virtual DriveInput& drive() = 0;
  virtual Physics& physics() = 0;  // rays from the pointer into the world
  virtual AdsSdk* ads() const = 0;
  // The running scene's heightfield and roads (its assets), null when it has none.
  virtual const Terrain* ground() const = 0;
  virtual const RoadNetwork* roads() const = 0;
  // Runs `service` at step 1 of every frame, for good.
  virtual void addFrameService(std::function<void()> service) = 0;
  // Runs a hook of the game's with the engine's guard (a missing object is one error
  // line naming the handler and the object).
  virtual void guardCall(std::string_view handler, const Component* component,
                         const std::function<void()>& hook) = 0;

 protected:
  ~UiHost() = default;
};

}  // namespace ui
}  // namespace engine
