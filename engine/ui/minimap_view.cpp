/*
 * Draws a minimap from a terrain picture baked once, with icons laid over it. prepare() bakes
 * ground and roads into an image with north at the top and must run before draw(), as it also
 * creates the view texture. Every few frames draw() has redraw() sample that image around the
 * map's centre, turned and scaled, then places goals and other markers on top. reset() makes the
 * next prepare() bake again, while the view texture is kept and reused.
 */
#include "engine/ui/minimap_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "engine/roads/road_network.h"
#include "engine/ui/painter.h"
#include "engine/ui/pictures.h"

namespace engine::ui {
namespace {

constexpr float kDegPerRad = 57.29578f;
constexpr uint8_t kWater[4] = {38, 74, 110, 255};

// Grass low, then dry grass, earth and rock up high.
Color groundColour(float t) {
  struct Stop {
    float at;
    Color c;
  };
  static constexpr Stop kStops[] = {{0.0f, {0.36f, 0.55f, 0.27f, 1}},
                                    {0.35f, {0.50f, 0.62f, 0.30f, 1}},
                                    {0.65f, {0.58f, 0.50f, 0.36f, 1}},
                                    {1.0f, {0.62f, 0.62f, 0.60f, 1}}};
  t = std::clamp(t, 0.0f, 1.0f);
  for (size_t i = 1; i < std::size(kStops); ++i)
    if (t <= kStops[i].at) {
      // Blends between the two stops around t: 0.5 lies halfway from 0.35 to 0.65, so k is 0.5 and
      // red is 0.50 + 0.08 * 0.5 = 0.54.
      float k = (t - kStops[i - 1].at) / (kStops[i].at - kStops[i - 1].at);
      const Color &a = kStops[i - 1].c, &b = kStops[i].c;
      return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, 1};
    }
  // The last stop is at 1, so after the clamp only a NaN gets this far.
  return kStops[std::size(kStops) - 1].c;
}

}  // namespace

// Takes a map position whose borders are at -1 and 1 and, when it lies outside, pulls it in along
// the line to the centre. With an edge of 0.9, (2, 1) has a reach of 2 and lands on (0.9, 0.45),
// turned about 63 degrees clockwise from up. The division happens only for a reach above 1, so the
// centre itself is no special case.
MapPointer pointTowards(Vec2 m, float edge) {
  MapPointer p;
  float reach = std::max(std::abs(m.x), std::abs(m.y));
  p.inside = reach <= 1;
  p.rotation = std::atan2(m.x, m.y) * kDegPerRad;
  p.at = p.inside ? m : Vec2{m.x / reach * edge, m.y / reach * edge};
  return p;
}

// Gives the place on the map as -1 to 1 on both axes, y up. With a heading of 90 and a range of
// 100, a point 10 units along +x from the centre comes out at (0, 0.1), straight up. redraw()
// applies the inverse of this turn and scale, so the two must change together or icons drift off
// the ground. A range of zero puts everything at the centre.
Vec2 MinimapView::mapPosition(const MinimapSystem& map, Vec3 world) {
  float turn = map.rotateWithTarget ? -map.heading() / kDegPerRad : 0;
  float c = std::cos(turn), s = std::sin(turn);
  float scale = map.range > 0 ? 1 / map.range : 0;
  Vec3 centre = map.center();
  float dx = world.x - centre.x, dz = world.z - centre.z;
  return {(c * dx + s * dz) * scale, (-s * dx + c * dz) * scale};
}

void MinimapView::reset() {
  prepared_ = false;
  hasTerrain_ = false;
  looks_.clear();
  redrawn_ = false;
  framed_ = false;
}

void MinimapView::prepare(const Terrain* terrain, const RoadNetwork* roads, TextureSet& textures,
                          Pictures& pictures) {
  // Later calls do nothing until reset(), even with a different terrain or road network.
  if (prepared_) return;
  prepared_ = true;
  framed_ = false;
  if (!view_) view_ = textures.add(Image(kViewSide, kViewSide));
  pictures_ = &pictures;
  looks_.clear();

  hasTerrain_ = terrain && terrain->columns() > 1 && terrain->rows() > 1 &&
                terrain->heights().size() >= static_cast<size_t>(terrain->columns()) * terrain->rows();
  // Without usable terrain no roads are painted either, and redraw() fills the map with water
  // inside its border.
  if (!hasTerrain_) return;
  Vec3 corner = terrain->transform().position();
  origin_ = {corner.x, corner.z};
  extent_ = {std::max(terrain->sizeX(), 1.0f), std::max(terrain->sizeZ(), 1.0f)};
  const float lo = *std::min_element(terrain->heights().begin(), terrain->heights().end());
  const float hi = *std::max_element(terrain->heights().begin(), terrain->heights().end());
  // At least 1, so flat ground takes the lowest colour instead of dividing zero by zero.
  const float span = std::max(hi - lo, 1.0f);
  baked_ = Image(kBakeSide, kBakeSide);
  const float cell = extent_.x / kBakeSide;
  for (int j = 0; j < kBakeSide; ++j)
    for (int i = 0; i < kBakeSide; ++i) {
      // Row 0 is north (largest z).
      float x = corner.x + (i + 0.5f) / kBakeSide * extent_.x;
      float z = corner.z + (1 - (j + 0.5f) / kBakeSide) * extent_.y;
      float h = terrain->heightAt(x, z);
      // Light from the north-west: slopes facing it are brighter.
      float dx = terrain->heightAt(x + cell, z) - terrain->heightAt(x - cell, z);
      float dz = terrain->heightAt(x, z + cell) - terrain->heightAt(x, z - cell);
      float shade = std::clamp(1.0f + (-dx + dz) / (4 * cell) * 0.6f, 0.6f, 1.25f);
      // The lowest and highest values come from the stored heights, so the terrain's own y is
      // taken off the sampled one first.
      Color c = groundColour((h - corner.y - lo) / span);
      uint8_t* p = baked_.at(i, j);
      p[0] = static_cast<uint8_t>(std::clamp(c.r * shade, 0.0f, 1.0f) * 255);
      p[1] = static_cast<uint8_t>(std::clamp(c.g * shade, 0.0f, 1.0f) * 255);
      p[2] = static_cast<uint8_t>(std::clamp(c.b * shade, 0.0f, 1.0f) * 255);
      p[3] = 255;
    }
  if (roads) {
    Painter paint(baked_);
    // World to bake pixels, with the same north-up flip as the ground loop above, so roads line up
    // with the terrain.
    auto px = [&](Vec3 w) {
      return Vec2{(w.x - origin_.x) / extent_.x * kBakeSide,
                  (1 - (w.z - origin_.y) / extent_.y) * kBakeSide};
    };
    // Each pair of neighbouring points gives one segment, at least two pixels wide so narrow roads
    // still show on large terrain.
    for (const Road& road : roads->roads)
      for (size_t i = 1; i < road.points.size(); ++i)
        paint.line(px(road.points[i - 1]), px(road.points[i]),
                   std::max(2.0f, road.width / extent_.x * kBakeSide), {0.85f, 0.82f, 0.74f, 1});
  }
}

void MinimapView::redraw(const MinimapSystem& map, TextureSet& textures) {
  const float turn = map.rotateWithTarget ? -map.heading() / kDegPerRad : 0;
  const Vec3 centre = map.center();
  const Framing framing{centre.x, centre.z, turn, map.range};
  // The same framing gives the same picture: keep it, and its upload.
  if (framed_ && framing == framing_) return;
  Image* view = textures.edit(view_);
  if (!view || view->width != kViewSide) return;
  // Set only once the image is in hand: after a failed edit the framing is not taken as drawn, and
  // a later redraw tries again.
  framed_ = true;
  framing_ = framing;
  const float c = std::cos(turn), s = std::sin(turn), range = map.range;
  const float ox = origin_.x, oz = origin_.y, ex = extent_.x, ez = extent_.y;
  constexpr int kBorder = 3;
  constexpr uint8_t kEdge[4] = {20, 26, 34, 255};
  // Each pixel's place on the baked picture is worked out exactly as for a lone
  // pixel (same operations, same order), a row at a time so the arithmetic runs
  // in vector lanes; only the picking from the bake stays one pixel at a time.
  float cx[kViewSide], sx[kViewSide];
  // The column's share of the rotation is the same in every row, so it is worked out once here.
  // The half pixel samples at pixel centres.
  for (int i = 0; i < kViewSide; ++i) {
    const float mx = (i + 0.5f) / kViewSide * 2 - 1;
    cx[i] = c * mx;
    sx[i] = s * mx;
  }
  int bi[kViewSide], bj[kViewSide];
  for (int j = 0; j < kViewSide; ++j) {
    uint8_t* row = view->at(0, j);
    if (j < kBorder || j >= kViewSide - kBorder) {
      for (int i = 0; i < kViewSide; ++i) std::memcpy(row + i * 4, kEdge, 4);
      continue;
    }
    const float my = 1 - (j + 0.5f) / kViewSide * 2;
    const float sy = s * my, cy = c * my;
    for (int i = 0; i < kViewSide; ++i) {
      // Undoes mapPosition(): turns the map point back, scales it by the range and adds the
      // centre.
      const float wx = centre.x + (cx[i] - sy) * range;
      const float wz = centre.z + (sx[i] + cy) * range;
      bi[i] = static_cast<int>((wx - ox) / ex * kBakeSide);
      bj[i] = static_cast<int>((1 - (wz - oz) / ez) * kBakeSide);
    }
    for (int i = 0; i < kBorder; ++i) std::memcpy(row + i * 4, kEdge, 4);
    for (int i = kViewSide - kBorder; i < kViewSide; ++i) std::memcpy(row + i * 4, kEdge, 4);
    for (int i = kBorder; i < kViewSide - kBorder; ++i) {
      // A negative index becomes a huge unsigned number, so one comparison covers both ends.
      // Anything beyond the bake is shown as water.
      const bool onBake = hasTerrain_ && static_cast<unsigned>(bi[i]) < unsigned{kBakeSide} &&
                          static_cast<unsigned>(bj[i]) < unsigned{kBakeSide};
      std::memcpy(row + i * 4, onBake ? baked_.at(bi[i], bj[i]) : kWater, 4);
    }
  }
}

void MinimapView::draw(const MinimapSystem& map, TextureSet& textures, DrawList2D& list,
                       uint64_t frame, float x0, float y0, float x1, float y1, float alpha) {
  // The ground is refreshed only every kRedrawFrames frames, while icons are placed anew on each
  // draw. The last test catches a frame counter that has gone backwards, which would otherwise
  // freeze the picture until it caught up.
  if (!redrawn_ || frame >= lastRedraw_ + kRedrawFrames || frame < lastRedraw_) {
    redraw(map, textures);
    redrawn_ = true;
    lastRedraw_ = frame;
  }
  const Color tint{1, 1, 1, alpha};
  list.quads.push_back({x0, y0, x1, y1, 0, 0, 1, 1, tint, view_, 0});
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
  // Half the icon's side: a 200 x 200 map has half sizes of 100, so an icon is 44 across.
  const float icon = std::min(hx, hy) * 0.22f;
  auto put = [&](TextureId tex, Vec2 m, float rotation, float side) {
    float x = cx + m.x * hx, y = cy - m.y * hy;
    list.quads.push_back({x - side, y - side, x + side, y + side, 0, 0, 1, 1, tint, tex, rotation});
  };
  // Goals first (their pointer may lie under a vehicle's icon), then the rest.
  for (const MinimapSystem::Marker& m : map.markers()) {
    const MinimapIcon* i = m.icon.get();
    // The marker's own visible flag is not consulted here, since a goal outside the map must still
    // show as a pointer at the edge.
    if (!i || !i->pointer || !i->visible || !i->gameObject().activeInHierarchy()) continue;
    const Look& look = lookOf(*i);
    // Kept in a member, so with several goals the last one drawn is what remains there.
    pointer_ = pointTowards(mapPosition(map, m.position));
    if (pointer_.inside)
      put(look.texture, pointer_.at, 0, icon * 0.8f);
    else
      put(look.pointer, pointer_.at, pointer_.rotation, icon * 0.9f);
  }
  for (const MinimapSystem::Marker& m : map.markers()) {
    const MinimapIcon* i = m.icon.get();
    if (!m.visible || !i || i->pointer) continue;
    put(lookOf(*i).texture, m.mapPosition, m.heading, icon);
  }
}

const MinimapView::Look& MinimapView::lookOf(const MinimapIcon& icon) {
  auto find = [&](const std::string& name) -> TextureId {
    const Picture* p = pictures_ ? pictures_->find(name) : nullptr;
    return p ? p->texture : 0;
  };
  // Found by the icon's address. Pictures are looked up by name only when the icon is new or its
  // name has changed, so a missing one stays at texture 0 without a search on every frame.
  for (Look& l : looks_)
    if (l.icon == &icon) {
      if (l.picture != icon.picture) l.picture = icon.picture, l.texture = find(icon.picture);
      if (l.pointerPicture != icon.pointerPicture)
        l.pointerPicture = icon.pointerPicture, l.pointer = find(icon.pointerPicture);
      return l;
    }
  looks_.push_back({&icon, icon.picture, icon.pointerPicture, find(icon.picture),
                    find(icon.pointerPicture)});
  return looks_.back();
}

}  // namespace engine::ui
