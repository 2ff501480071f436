#pragma once

#include <string>
#include <vector>

#include "engine/objects/object_ref.h"
#include "engine/packages/effects.h"
#include "engine/packages/ui.h"
#include "engine/packages/vehicles.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/font.h"
#include "engine/ui/minimap_view.h"
#include "engine/ui/pictures.h"
#include "engine/ui/screen_frame.h"
#include "engine/ui/text_cache.h"
#include "engine/ui/ui_host.h"

namespace engine {
}

namespace engine::ui {

// What an on-screen control without a button does while a pointer holds it.
enum class HeldControl { None, Gas, Brake, Left, Right, Wheel };

// The 2D layer of the running scene: every object with a UI image, sprite or text
// mesh, walked in scene order each frame and turned into quads of a DrawList2D, at
// the place the screen's camera frames (see ScreenFrame) and with the colour and
// opacity of its component; a control with no opacity left makes no quad. The
// screen's camera is the scene's non-main camera (the gameplay HUD's), else the
// main camera around the origin.
//
// `image` names on the components: a picture of Pictures, or
//   ""        a plain rectangle of the colour      "none"   no quad (text only)
//   "screen"  the colour over the whole window      "minimap" the minimap view
//
// The list of objects is built when a scene arrives; after that a frame allocates
// nothing (text is rasterised again only when it changes).
class ScreenLayer {
 public:
  struct Element {
    enum class Kind { Plain, Picture, None, Screen, Minimap };
    ObjectRef object;
    // The ancestor that sits on the screen's root (itself when it does): the layout
    // places anchors; what hangs below one keeps its place on it.
    ObjectRef anchor;
    ComponentRef<UIImage> image;
    ComponentRef<Sprite> sprite;
    ComponentRef<TextMesh> text;
    ComponentRef<Button> button;
    Kind kind = Kind::Plain;
    const Picture* picture = nullptr;
    HeldControl held = HeldControl::None;
    TextCache lines;
    float turn = 0;  // degrees clockwise added to the object's own (the wheel in hand)

    // This frame: whether it made quads, where (window pixels), turned how far.
    bool drawn = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float rotation = 0;
    bool contains(Vec2 p) const {
      return drawn && p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
    }
  };

  ScreenLayer(UiHost& engine, FontRasterizer* font);

  // Builds this frame's quads for a window of `width` x `height` pixels.
  void draw(int width, int height);

  const DrawList2D& drawList() const { return list_; }
  DrawList2D& drawList() { return list_; }
  const TextureSet& textures() const { return textures_; }
  TextureSet& textures() { return textures_; }
  Pictures& pictures() { return pictures_; }
  const ScreenFrame& frame() const { return frame_; }
  std::vector<Element>& elements() { return elements_; }
  const std::vector<Element>& elements() const { return elements_; }
  const MinimapView& minimap() const { return minimap_; }
  // Appends a picture over a rectangle (in nine parts when it has them), turned
  // clockwise by `rotation` degrees about its centre.
  void pictureQuads(const Picture& picture, Color colour, float x0, float y0, float x1, float y1,
                    float rotation);
  // The engine as the screens see it.
  UiHost& engine() const { return engine_; }
  // How many scenes have arrived (counted when the elements are listed for them).
  uint64_t builds() const { return builds_; }
  // The scene's settings buttons (their SettingsOpener), listed with the elements.
  const std::vector<ComponentRef<SettingsOpener>>& openers() const { return openers_; }

 private:
  void rebuild();
  void drawElement(Element& e);
  void textQuads(Element& e, const TextMesh& text, float alpha, float cx, float cy, Vec2 scale);

  UiHost& engine_;
  FontRasterizer* font_;
  TextureSet textures_;
  Pictures pictures_{textures_};
  DrawList2D list_;
  ScreenFrame frame_;
  MinimapView minimap_;
  std::vector<Element> elements_;
  std::vector<ComponentRef<SettingsOpener>> openers_;
  ComponentRef<Camera> camera_;
  ComponentRef<Camera> mainCamera_;  // told the window's size (its screen-to-world)
  ComponentRef<MinimapSystem> map_;
  std::string scene_;
  bool stale_ = true;
  uint64_t builds_ = 0;
};

}  // namespace engine::ui
