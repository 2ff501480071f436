#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/object_ref.h"
#include "engine/render/draw_list_2d.h"

namespace engine {
class MinimapIcon;
class MinimapSystem;
struct RoadNetwork;
class Terrain;
}  // namespace engine

namespace engine::ui {

class Pictures;

// Where the delivery point's marker goes on a square map: on it when it lies
// inside (`mapPosition` within -1..1 on both axes, y up), else an arrow on the
// map's edge pointing its way.
struct MapPointer {
  bool inside = true;
  Vec2 at{};           // -1..1 across the map, y up
  float rotation = 0;  // degrees clockwise from up, for the arrow
};
MapPointer pointTowards(Vec2 mapPosition, float edge = 0.84f);

// The minimap in a corner of the HUD: the terrain seen from above, baked once per
// scene into a picture with its roads, from which the view around the followed
// vehicle (turned with its heading) is redrawn every few frames unless it has not
// moved at all, then each icon's picture on top (a goal's pointer icon, beyond the
// map, as an arrow towards it).
class MinimapView {
 public:
  static constexpr int kRedrawFrames = 4;
  static constexpr int kViewSide = 160;  // pixels of the view's picture
  static constexpr int kBakeSide = 512;

  // Forgets the last scene's terrain (a new scene bakes its own).
  void reset();
  // Bakes the scene's terrain and roads (either may be null); once per scene.
  void prepare(const Terrain* terrain, const RoadNetwork* roads, TextureSet& textures,
               Pictures& pictures);
  // Redraws the view when due and appends the map's quads inside the rectangle.
  void draw(const MinimapSystem& map, TextureSet& textures, DrawList2D& list, uint64_t frame,
            float x0, float y0, float x1, float y1, float alpha);

  // A world point's place on the map, as the minimap system places its icons.
  static Vec2 mapPosition(const MinimapSystem& map, Vec3 world);
  // The goal's pointer as drawn in the last frame (tests).
  const MapPointer& lastPointer() const { return pointer_; }
  TextureId viewTexture() const { return view_; }
  // The baked terrain the view is cut from (tests).
  const Image& bake() const { return baked_; }

 private:
  void redraw(const MinimapSystem& map, TextureSet& textures);
  // The pictures an icon names, found once and again only when it names others.
  struct Look {
    const MinimapIcon* icon = nullptr;
    std::string picture, pointerPicture;
    TextureId texture = 0, pointer = 0;
  };
  const Look& lookOf(const MinimapIcon& icon);

  bool prepared_ = false;
  bool hasTerrain_ = false;
  Image baked_;
  Vec2 origin_{};      // world x, z of the baked picture's south-west corner
  Vec2 extent_{1, 1};  // world size it covers
  TextureId view_ = 0;
  Pictures* pictures_ = nullptr;
  std::vector<Look> looks_;
  bool redrawn_ = false;
  uint64_t lastRedraw_ = 0;  // engine frame of the last redraw
  // What the view's picture was last drawn for: centre x, z (world), turn (radians)
  // and range (world units from centre to edge).
  struct Framing {
    float x = 0, z = 0, turn = 0, range = 0;
    bool operator==(const Framing&) const = default;
  };
  bool framed_ = false;
  Framing framing_;
  MapPointer pointer_;
};

}  // namespace engine::ui
