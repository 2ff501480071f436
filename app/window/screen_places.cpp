#include "app/window/screen_places.h"

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/packages/effects.h"
#include "engine/core/scene_camera.h"
#include "engine/ui/screens.h"

namespace app {

void addScreenPlaces(const engine::Engine& engine, const engine::ui::Screens& screens, int width,
                     int height, nlohmann::json& dump) {
  screens.addScreenRects(dump);
  auto objects = dump.find("objects");
  if (objects == dump.end() || !objects->is_array()) return;
  const std::optional<engine::CameraView> view = engine::sceneCameraView(engine, width, height);
  if (!view) return;
  for (nlohmann::json& o : *objects) {
    if (o.contains("screen") || !o.value("activeInHierarchy", false)) continue;
    const auto components = o.find("components");
    if (components == o.end() || !components->contains(engine::MeshRenderer::kTypeName)) continue;
    const auto& p = o["position"];
    auto at = view->worldToScreen({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
    if (!at || at->x < 0 || at->y < 0 || at->x > static_cast<float>(width) ||
        at->y > static_cast<float>(height))
      continue;
    o["screenCentre"] = {at->x, at->y};
  }
}

}  // namespace app
