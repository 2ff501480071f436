/*
 * Writes into a state dump where things appear in the window, in pixels. The screens add their own
 * rectangles first, then an open settings screen adds its values and toggle rectangles, and last
 * the remaining mesh objects are projected through the scene camera. The order matters, because
 * that last pass leaves out objects that already have `screen`.
 */
#include "app/window/screen_places.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/engine.h"
#include "engine/packages/effects.h"
#include "engine/core/scene_camera.h"
#include "engine/ui/screens.h"
#include "engine/ui/settings_screen.h"

namespace app {

namespace {

// The settings screen while open: what it shows and where its toggles are, so that a
// script can find them and press them as a player would.
void addSettingsPlaces(const engine::ui::SettingsScreen& settings, nlohmann::json& dump) {
  // A closed screen adds no `settingsScreen` key at all, so a script can tell open from closed by
  // its presence.
  if (!settings.isOpen()) return;
  using S = engine::ui::SettingsScreen;
  constexpr std::pair<const char*, S::Control> kToggles[] = {
      {"fullscreen", S::Fullscreen}, {"antialiasing", S::Antialiasing}, {"graphics", S::Graphics},
      {"close", S::Close}};
  nlohmann::json controls = nlohmann::json::object();
  for (const auto& [name, control] : kToggles) {
    const S::Rect& r = settings.control(control);
    controls[name] = {r.x0, r.y0, r.x1, r.y1};
  }
  const engine::ui::SettingsValues& v = settings.values();
  dump["settingsScreen"] = {{"antialiasing", v.antialiasing},
                            {"graphics", v.highGraphics ? "high" : "low"},
                            {"fullscreen", v.fullscreen},
                            {"controls", controls}};
}

}  // namespace

void addScreenPlaces(const engine::Engine& engine, const engine::ui::Screens& screens, int width,
                     int height, nlohmann::json& dump) {
  screens.addScreenRects(dump);
  addSettingsPlaces(screens.settings(), dump);
  auto objects = dump.find("objects");
  if (objects == dump.end() || !objects->is_array()) return;
  const std::optional<engine::CameraView> view = engine::sceneCameraView(engine, width, height);
  if (!view) return;
  for (nlohmann::json& o : *objects) {
    // A missing `activeInHierarchy` counts as inactive.
    if (o.contains("screen") || !o.value("activeInHierarchy", false)) continue;
    const auto components = o.find("components");
    if (components == o.end() || !components->contains(engine::MeshRenderer::kTypeName)) continue;
    const auto& p = o["position"];
    auto at = view->worldToScreen({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
    // Only the object's position is tested, not its extent, and the borders count as inside: at
    // width 1280, x = 1280 is kept and 1280.5 is skipped.
    if (!at || at->x < 0 || at->y < 0 || at->x > static_cast<float>(width) ||
        at->y > static_cast<float>(height))
      continue;
    o["screenCentre"] = {at->x, at->y};
  }
}

}  // namespace app
