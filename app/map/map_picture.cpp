#include "app/map/map_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/physics/bodies.h"
#include "engine/scenery/scenery.h"
#include "game/missions/WaterGameOver.h"
#include "game/missions/gateScript.h"

namespace app {
namespace {

constexpr float kMetresPerPixel = 2;
// A larger map is drawn coarser, so the picture stays this many pixels a side at most.
constexpr int kMaxPixels = 4096;
using Rgb = std::array<uint8_t, 3>;

// One colour a level, far apart from each other and from the ground.
constexpr Rgb kLevelColours[8] = {{230, 57, 70},  {255, 140, 0},  {255, 221, 0},  {46, 204, 113},
                                  {0, 176, 255},  {120, 80, 255}, {255, 64, 200}, {255, 255, 255}};

// A pixel coordinate far outside the picture (or not a number) stays a small int:
// drawing clips it, and no conversion overflows.
int toPixel(float v) {
  constexpr float kFar = 1 << 20;
  return v > -kFar ? static_cast<int>(std::floor(std::min(v, kFar))) : -static_cast<int>(kFar);
}

float metresPerPixel(const engine::Terrain& t) {
  return std::max(kMetresPerPixel, std::max(t.sizeX(), t.sizeZ()) / (kMaxPixels - 1));
}

struct Canvas {
  engine::Image& img;
  float x0, z1;  // world x of the left edge, world z of the top edge
  float scale;   // m a pixel
  int px(float x) const { return toPixel((x - x0) / scale); }
  int py(float z) const { return toPixel((z1 - z) / scale); }
  void put(int x, int y, Rgb c, float a = 1) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    uint8_t* p = img.at(x, y);
    for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(p[i] + (c[i] - p[i]) * a);
    p[3] = 255;
  }
  // A disc of `radius` pixels at pixel (fx, fy): lines are drawn as a run of them.
  void dot(float fx, float fy, float radius, Rgb c, float a = 1) {
    const int cx = toPixel(fx), cy = toPixel(fy), r = static_cast<int>(std::ceil(radius));
    for (int y = std::max(-r, -cy); y <= r && cy + y < img.height; ++y)
      for (int x = std::max(-r, -cx); x <= r && cx + x < img.width; ++x)
        if (x * x + y * y <= radius * radius) put(cx + x, cy + y, c, a);
  }
  // From world a to world b, `radius` pixels either side. Only the part over the
  // picture is drawn, in steps of an eighth of the radius (half a pixel at least).
  void line(engine::Vec3 a, engine::Vec3 b, float radius, Rgb c, float alpha = 1) {
    float ax = (a.x - x0) / scale, ay = (z1 - a.z) / scale;
    float bx = (b.x - x0) / scale, by = (z1 - b.z) / scale;
    if (!clip(ax, ay, bx, by, radius + 1)) return;
    const float len = std::hypot(bx - ax, by - ay);
    const float step = std::max(0.5f, radius / 8);
    const int steps = std::max(1, static_cast<int>(len / step));
    for (int i = 0; i <= steps; ++i) {
      const float t = static_cast<float>(i) / steps;
      dot(ax + (bx - ax) * t, ay + (by - ay) * t, radius, c, alpha);
    }
  }
  // Cuts the segment (in pixels) to the picture grown by `margin`; false when none
  // of it is there (Liang-Barsky).
  bool clip(float& ax, float& ay, float& bx, float& by, float margin) const {
    const float dx = bx - ax, dy = by - ay;
    float t0 = 0, t1 = 1;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {ax + margin, img.width + margin - ax, ay + margin, img.height + margin - ay};
    for (int i = 0; i < 4; ++i) {
      if (!std::isfinite(p[i]) || !std::isfinite(q[i])) return false;
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      const float t = q[i] / p[i];
      if (p[i] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
      if (t0 > t1) return false;
    }
    const float sx = ax, sy = ay;
    ax = sx + t0 * dx, ay = sy + t0 * dy;
    bx = sx + t1 * dx, by = sy + t1 * dy;
    return true;
  }
  // A rectangle `sx` by `sz` m centred on world (wx, wz), cut to the picture.
  void box(float wx, float wz, float sx, float sz, Rgb c, float a = 1) {
    const int y0 = std::max(0, py(wz + sz / 2)), y1 = std::min(img.height - 1, py(wz - sz / 2));
    const int x0p = std::max(0, px(wx - sx / 2)), x1p = std::min(img.width - 1, px(wx + sx / 2));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0p; x <= x1p; ++x) put(x, y, c, a);
  }
};

}  // namespace

bool drawMap(engine::Engine& engine, const engine::RoadNetwork& roads, engine::Image& out,
             std::string& error) {
  const engine::Terrain* terrain = engine.ground();
  if (!terrain || terrain->heights().empty()) {
    error = "the scene has no terrain to draw";
    return false;
  }
  if (std::string problem = terrain->validate(); !problem.empty()) {
    error = "the terrain cannot be drawn: " + problem;
    return false;
  }
  const engine::Vec3 o = terrain->transform().position();
  const float scale = metresPerPixel(*terrain);
  const int w = std::min(kMaxPixels, static_cast<int>(terrain->sizeX() / scale) + 1);
  const int h = std::min(kMaxPixels, static_cast<int>(terrain->sizeZ() / scale) + 1);
  out = engine::Image(w, h);
  Canvas c{out, o.x, o.z + terrain->sizeZ(), scale};

  // Ground: tinted by height, lit from the north-west by its slope.
  float lo = 1e9f, hi = -1e9f;
  for (float v : terrain->heights()) lo = std::min(lo, v), hi = std::max(hi, v);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float wx = o.x + (x + 0.5f) * scale, wz = c.z1 - (y + 0.5f) * scale;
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

  // Scenery: a dot an instance in its paint, darkened as seen from above.
  if (const auto* scenery = engine.findComponent<engine::Scenery>(); scenery && scenery->loaded())
    for (const engine::SceneryInstance& i : scenery->instances()) {
      const engine::SceneryKind& k = scenery->kinds()[i.kind];
      const engine::Color p = k.paints[i.paint];
      const Rgb col{static_cast<uint8_t>(std::clamp(p.r * 200, 0.0f, 255.0f)),
                    static_cast<uint8_t>(std::clamp(p.g * 200, 0.0f, 255.0f)),
                    static_cast<uint8_t>(std::clamp(p.b * 200, 0.0f, 255.0f))};
      const float radius = std::max(k.footprint, 2.2f) * i.scale / scale;
      c.dot((i.position.x - c.x0) / scale, (c.z1 - i.position.z) / scale, radius, col, 0.85f);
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
      c.line(r.points[i], r.points[i + 1], r.width / scale / 2 + 1, {40, 40, 40});
  for (const engine::Road& r : roads.roads) {
    const Rgb col = r.level >= 1 && r.level <= 8 ? kLevelColours[r.level - 1] : Rgb{200, 200, 200};
    for (size_t i = 0; i + 1 < r.points.size(); ++i)
      c.line(r.points[i], r.points[i + 1], r.width / scale / 2 - 0.5f, col, r.yard ? 0.6f : 1);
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

bool drawMap(engine::Engine& engine, engine::Image& out, std::string& error) {
  const engine::RoadNetwork* roads = engine.roads();
  if (!roads) {
    error = "the scene '" + engine.sceneName() + "' has no roads to draw";
    return false;
  }
  return drawMap(engine, *roads, out, error);
}

int writeMapPicture(SessionOptions options, const std::filesystem::path& file) {
  options.startScene = "2_GamePlay";
  options.dataDir.reset();  // the store stays in memory: drawing changes no progress
  Session session(options);
  engine::Image image;
  std::string error;
  if (!drawMap(session.engine(), image, error) || !engine::writePng(image, file, &error)) {
    std::fprintf(stderr, "relayhaul: cannot draw the map: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %d x %d, %g m a pixel\n", file.string().c_str(), image.width, image.height,
              static_cast<double>(metresPerPixel(*session.engine().ground())));
  return 0;
}

}  // namespace app
