#include "app/map/map_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/physics/bodies.h"
#include "game/missions/WaterGameOver.h"
#include "game/missions/gateScript.h"

namespace app {
namespace {

constexpr float kMetresPerPixel = 2;
using Rgb = std::array<uint8_t, 3>;

// One colour a level, far apart from each other and from the ground.
constexpr Rgb kLevelColours[8] = {{230, 57, 70},  {255, 140, 0},  {255, 221, 0},  {46, 204, 113},
                                  {0, 176, 255},  {120, 80, 255}, {255, 64, 200}, {255, 255, 255}};

struct Canvas {
  engine::Image& img;
  float x0, z1;  // world x of the left edge, world z of the top edge
  int px(float x) const { return static_cast<int>(std::floor((x - x0) / kMetresPerPixel)); }
  int py(float z) const { return static_cast<int>(std::floor((z1 - z) / kMetresPerPixel)); }
  void put(int x, int y, Rgb c, float a = 1) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    uint8_t* p = img.at(x, y);
    for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(p[i] + (c[i] - p[i]) * a);
    p[3] = 255;
  }
  // A disc of `radius` pixels: lines are drawn as a run of them.
  void dot(float wx, float wz, float radius, Rgb c, float a = 1) {
    const int cx = px(wx), cy = py(wz), r = static_cast<int>(std::ceil(radius));
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (x * x + y * y <= radius * radius) put(cx + x, cy + y, c, a);
  }
  void line(engine::Vec3 a, engine::Vec3 b, float radius, Rgb c, float alpha = 1) {
    const float len = std::hypot(b.x - a.x, b.z - a.z);
    const int steps = std::max(1, static_cast<int>(len / (kMetresPerPixel * 0.5f)));
    for (int i = 0; i <= steps; ++i) {
      const float t = static_cast<float>(i) / steps;
      dot(a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t, radius, c, alpha);
    }
  }
  void box(float wx, float wz, float sx, float sz, Rgb c, float a = 1) {
    for (int y = py(wz + sz / 2); y <= py(wz - sz / 2); ++y)
      for (int x = px(wx - sx / 2); x <= px(wx + sx / 2); ++x) put(x, y, c, a);
  }
};

}  // namespace

bool drawMap(engine::Engine& engine, const engine::RoadNetwork& roads, engine::Image& out,
             std::string& error) {
  engine::GameObject* ground = engine.findActive("Terrain");
  auto* terrain = ground ? ground->tryGet<engine::Terrain>() : nullptr;
  if (!terrain || terrain->heights.empty()) {
    error = "the scene has no terrain to draw";
    return false;
  }
  const engine::Vec3 o = ground->transform().position();
  const int w = static_cast<int>(terrain->sizeX() / kMetresPerPixel) + 1;
  const int h = static_cast<int>(terrain->sizeZ() / kMetresPerPixel) + 1;
  out = engine::Image(w, h);
  Canvas c{out, o.x, o.z + terrain->sizeZ()};

  // Ground: tinted by height, lit from the north-west by its slope.
  float lo = 1e9f, hi = -1e9f;
  for (float v : terrain->heights) lo = std::min(lo, v), hi = std::max(hi, v);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float wx = o.x + (x + 0.5f) * kMetresPerPixel, wz = c.z1 - (y + 0.5f) * kMetresPerPixel;
      const float e = terrain->heightAt(wx, wz);
      const float dx = terrain->heightAt(wx + 1, wz) - terrain->heightAt(wx - 1, wz);
      const float dz = terrain->heightAt(wx, wz + 1) - terrain->heightAt(wx, wz - 1);
      const float shade = std::clamp(0.75f + 0.9f * (-dx + dz) / 2, 0.35f, 1.2f);
      const float t = hi > lo ? (e - lo) / (hi - lo) : 0.5f;
      const Rgb low{70, 110, 60}, high{170, 150, 110};
      Rgb col;
      for (int i = 0; i < 3; ++i)
        col[i] = static_cast<uint8_t>(std::clamp((low[i] + (high[i] - low[i]) * t) * shade, 0.0f, 255.0f));
      c.put(x, y, col);
    }

  // Water, gates and obstacles as the scene has them.
  for (engine::GameObject* obj : engine.objects()) {
    const engine::Vec3 p = obj->transform().position();
    auto* box = obj->tryGet<engine::Collider>();
    const float sx = box ? box->size.x : 2, sz = box ? box->size.z : 2;
    if (obj->tryGet<WaterGameOver>()) c.box(p.x, p.z, sx, sz, {40, 110, 230});
    else if (obj->compareTag("gameover")) c.box(p.x, p.z, std::max(sx, 4.0f), std::max(sz, 4.0f), {200, 0, 0});
  }

  // Roads in their level's colour over a dark verge; yards paler.
  for (const engine::Road& r : roads.roads)
    for (size_t i = 0; i + 1 < r.points.size(); ++i)
      c.line(r.points[i], r.points[i + 1], r.width / kMetresPerPixel / 2 + 1, {40, 40, 40});
  for (const engine::Road& r : roads.roads) {
    const Rgb col = r.level >= 1 && r.level <= 8 ? kLevelColours[r.level - 1] : Rgb{200, 200, 200};
    for (size_t i = 0; i + 1 < r.points.size(); ++i)
      c.line(r.points[i], r.points[i + 1], r.width / kMetresPerPixel / 2 - 0.5f, col, r.yard ? 0.6f : 1);
  }
  // Gates over the roads they close: each barrier's boom as it stands, its hinge post dark.
  for (engine::GameObject* obj : engine.objects()) {
    auto* gate = obj->tryGet<gateScript>();
    engine::GameObject* barrier = gate ? gate->g_name.get() : nullptr;
    if (!barrier) continue;
    const engine::Vec3 hinge = barrier->transform().position();
    const engine::Vec3 end = hinge + barrier->transform().forward() * 10;
    c.line(hinge, end, 1.5f, {255, 230, 0});
    c.dot(hinge.x, hinge.z, 2, {60, 50, 0});
  }
  // Delivery points: where each leg ends.
  for (const engine::Road& r : roads.roads) {
    const Rgb col = r.level >= 1 && r.level <= 8 ? kLevelColours[r.level - 1] : Rgb{200, 200, 200};
    const engine::Vec3 d = r.points.back();
    c.box(d.x, d.z, 10, 10, col);
    c.box(d.x, d.z, 6, 6, {255, 255, 255});
  }
  return true;
}

int writeMapPicture(SessionOptions options, const std::filesystem::path& file) {
  const std::filesystem::path dir = options.sceneDir.empty() ? defaultSceneDir() : options.sceneDir;
  std::string error;
  auto roads = engine::RoadNetwork::load(engine::RoadNetwork::fileFor(dir, "2_GamePlay"), error);
  if (!roads) {
    std::fprintf(stderr, "relayhaul: %s\n", error.c_str());
    return 1;
  }
  options.startScene = "2_GamePlay";
  options.dataDir.reset();  // the store stays in memory: drawing changes no progress
  Session session(options);
  engine::Image image;
  if (!drawMap(session.engine(), *roads, image, error) || !engine::writePng(image, file, &error)) {
    std::fprintf(stderr, "relayhaul: cannot draw the map: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %d x %d, 2 m a pixel\n", file.string().c_str(), image.width, image.height);
  return 0;
}

}  // namespace app
