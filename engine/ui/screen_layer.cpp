/*
 * Lists the scene's drawable objects and turns them into window-pixel quads on each draw. draw()
 * lists them again when the scene's name changes or an element's object has gone, fits the frame
 * to the chosen camera, then appends quads in scene order. Listing has to come first, because it
 * also picks the cameras and the minimap system that drawing reads. Each element keeps its
 * rectangle, rotation and drawn flag after the draw, for hit tests and for
 * Screens::addScreenRects.
 */
#include "engine/ui/screen_layer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/log/log.h"
#include "engine/objects/game_object.h"
#include "engine/time/clock.h"

namespace engine::ui {
namespace {

constexpr float kInvisible = 1.0f / 255;
constexpr float kDegToRad = 0.01745329f;

// The controls held rather than pressed, by a UIImage's `held` field.
struct HeldName {
  std::string_view name;
  HeldControl control;
};
constexpr std::array<HeldName, 5> kHeldControls{{{"gas", HeldControl::Gas},
                                                 {"brake", HeldControl::Brake},
                                                 {"left", HeldControl::Left},
                                                 {"right", HeldControl::Right},
                                                 {"wheel", HeldControl::Wheel}}};

struct SpecialImage {
  std::string_view name;
  ScreenLayer::Element::Kind kind;
};
constexpr std::array<SpecialImage, 4> kSpecialImages{
    {{"", ScreenLayer::Element::Kind::Plain},
     {"none", ScreenLayer::Element::Kind::None},
     {"screen", ScreenLayer::Element::Kind::Screen},
     {"minimap", ScreenLayer::Element::Kind::Minimap}}};

// Multiplies the local x and y scales up the parent chain and drops the sign, so an object
// mirrored with -1 still gets a positive width and height.
Vec2 worldScale(const GameObject& o) {
  Vec2 s{1, 1};
  for (const GameObject* p = &o; p; p = p->parent()) {
    Vec3 l = p->transform().localScale();
    s.x *= l.x;
    s.y *= l.y;
  }
  return {std::abs(s.x), std::abs(s.y)};
}

// Turns a point about a centre, clockwise on screen by `degrees`.
Vec2 turned(float x, float y, float cx, float cy, float degrees) {
  if (degrees == 0) return {x, y};
  float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  float dx = x - cx, dy = y - cy;
  // Window y grows downwards, so this formula turns clockwise: at 90 degrees a point 10 to the
  // right of the centre goes to 10 below it.
  return {cx + dx * c - dy * s, cy + dx * s + dy * c};
}

}  // namespace

ScreenLayer::ScreenLayer(UiHost& engine, FontRasterizer* font) : engine_(engine), font_(font) {}

void ScreenLayer::rebuild() {
  stale_ = false;
  // Counts scenes, not listings: listing again under the same name because an object vanished
  // leaves builds_ alone, so SettingsScreen stays open.
  if (builds_ == 0 || scene_ != engine_.sceneName()) ++builds_;
  scene_ = engine_.sceneName();
  // The texts' pictures go back to the set for the next scene's texts: kept, every
  // scene load added its texts' pictures to the set (and to the renderer's textures).
  for (Element& e : elements_) e.lines.release(textures_);
  elements_.clear();
  openers_.clear();
  camera_ = ComponentRef<Camera>();
  map_ = ComponentRef<MinimapSystem>();
  minimap_.reset();
  Camera* mainCamera = nullptr;
  for (GameObject* o : engine_.objects()) {
    if (auto* cam = o->tryGet<Camera>()) {
      // The first non-main camera wins. The first main one is kept aside as the fallback and is
      // told the window's size as well.
      if (!cam->main && !camera_.get()) camera_ = ComponentRef<Camera>(cam);
      if (cam->main && !mainCamera) mainCamera = cam;
    }
    if (auto* m = o->tryGet<MinimapSystem>(); m && !map_.get())
      map_ = ComponentRef<MinimapSystem>(m);
    if (auto* s = o->tryGet<SettingsOpener>()) openers_.emplace_back(s);
    auto* image = o->tryGet<UIImage>();
    // An image takes precedence over a sprite on the same object; a text can go with either.
    auto* sprite = image ? nullptr : o->tryGet<Sprite>();
    auto* text = o->tryGet<TextMesh>();
    if (!image && !sprite && !text) continue;
    Element& e = elements_.emplace_back();
    e.object = ObjectRef(o);
    // Climbs until the anchor's parent is a root. In root > panel > button, the button's anchor is
    // panel, while panel and root are their own anchors.
    GameObject* anchor = o;
    while (anchor->parent() && anchor->parent()->parent()) anchor = anchor->parent();
    e.anchor = ObjectRef(anchor);
    e.image = ComponentRef<UIImage>(image);
    e.sprite = ComponentRef<Sprite>(sprite);
    e.text = ComponentRef<TextMesh>(text);
    auto* button = o->tryGet<Button>();
    e.button = ComponentRef<Button>(button);
    const std::string& name = image ? image->image : sprite ? sprite->image : std::string();
    e.kind = (image || sprite) ? Element::Kind::Picture : Element::Kind::None;
    if (image || sprite) {
      bool special = false;
      for (const SpecialImage& s : kSpecialImages)
        if (name == s.name) e.kind = s.kind, special = true;
      if (!special) {
        e.picture = pictures_.find(name);
        if (!e.picture) {
          engine_.log().error("screen: object '" + o->path() + "' names the picture '" + name +
                              "', which no painter draws; drawn as a plain rectangle");
          // drawElement() dereferences e.picture for the Picture kind, so an element whose picture
          // was not found must not keep that kind.
          e.kind = Element::Kind::Plain;
        }
      }
    }
    // An object that also has a Button is not a held control: its held stays None whatever the
    // field says.
    if (image && !image->held.empty() && !button) {
      for (const HeldName& h : kHeldControls)
        if (image->held == h.name) e.held = h.control;
      if (e.held == HeldControl::None)
        engine_.log().error("screen: object '" + o->path() + "' is held as '" + image->held +
                            "', which is none of gas, brake, left, right, wheel; not a control");
    }
  }
  mainCamera_ = ComponentRef<Camera>(mainCamera);
  // With the main camera standing in, draw() takes only its orthographicSize and leaves the centre
  // at the origin.
  if (!camera_.get() && mainCamera) camera_ = ComponentRef<Camera>(mainCamera);
  if (map_.get()) minimap_.prepare(engine_.ground(), engine_.roads(), textures_, pictures_);
}

void ScreenLayer::draw(int width, int height) {
  // Listing happens only here, before the walk over the elements, because rebuild() clears the
  // vector that drawElement() holds a reference into.
  if (stale_ || engine_.sceneName() != scene_) rebuild();
  Vec2 centre{};
  float halfHeight = 5;
  if (const Camera* cam = camera_.get()) {
    halfHeight = cam->orthographicSize;
    if (!cam->main) {
      Vec3 p = cam->transform().position();
      centre = {p.x, p.y};
    }
  }
  frame_ =
      ScreenFrame::fit(static_cast<float>(width), static_cast<float>(height), centre, halfHeight);
  // The cameras' screen is the window: a pointer in window pixels maps to the world
  // through them (the Drag effect, picking).
  for (Camera* cam : {camera_.get(), mainCamera_.get()})
    if (cam) cam->screenWidth = frame_.width, cam->screenHeight = frame_.height;
  list_.clear();
  for (Element& e : elements_) drawElement(e);
}

void ScreenLayer::drawElement(Element& e) {
  // Cleared first, so that each early return below leaves contains() false and the element cannot
  // be hit.
  e.drawn = false;
  GameObject* o = e.object.get();
  if (!o) {
    stale_ = true;  // a reload (or a destroyed object): list the scene again next frame
    return;
  }
  if (!o->activeInHierarchy()) return;
  const UIImage* image = e.image.get();
  const Sprite* sprite = e.sprite.get();
  const TextMesh* text = e.text.get();
  Color colour = image ? image->color : sprite ? sprite->color : Color{};
  Vec2 size = image ? image->size : sprite ? sprite->size : Vec2{1, 1};
  // Returns before the text too, so an image or sprite without opacity hides the label on it.
  if ((image || sprite) && colour.a <= kInvisible) return;
  // A button whose press handling is off shows it (the first page's left arrow).
  if (const Button* b = e.button.get(); b && !b->pressEnabled) colour.a *= 0.45f;

  const Transform& t = o->transform();
  Vec3 p = t.position();
  Vec2 scale = worldScale(*o);
  Vec2 c = frame_.toWindow({p.x, p.y});
  // Only the anchor is spread towards the window's edges. What hangs below it is placed by plain
  // scaling, so a panel's parts keep their distances: at 64 pixels per unit, a child 2 units to
  // the right sits 128 pixels to the right.
  if (GameObject* a = e.anchor.get(); a && a != o) {
    Vec3 ap = a->transform().position();
    Vec2 ac = frame_.toWindow({ap.x, ap.y});
    c = {ac.x + frame_.pixels(p.x - ap.x), ac.y - frame_.pixels(p.y - ap.y)};
  }
  float w = frame_.pixels(size.x * scale.x), h = frame_.pixels(size.y * scale.y);
  // Quads turn clockwise, so the object's z angle goes in negated, while turn is clockwise
  // already.
  e.rotation = -t.eulerAngles().z + e.turn;
  if (e.kind == Element::Kind::Screen) {
    c = {frame_.width / 2, frame_.height / 2};
    w = frame_.width;
    h = frame_.height;
    e.rotation = 0;
  }
  // The stored rectangle is the upright one; rotation is kept beside it, and contains() tests the
  // upright box.
  e.x0 = c.x - w / 2, e.y0 = c.y - h / 2, e.x1 = c.x + w / 2, e.y1 = c.y + h / 2;
  // Wholly outside the window (a panel parked off screen): nothing to draw or press.
  if (e.x1 < 0 || e.y1 < 0 || e.x0 > frame_.width || e.y0 > frame_.height) {
    // An element with text goes on: the text can reach beyond its picture, and a text-only object
    // has not been measured yet.
    if (!text) return;
  }
  switch (e.kind) {
    case Element::Kind::Plain:
    case Element::Kind::Screen:
      list_.quads.push_back({e.x0, e.y0, e.x1, e.y1, 0, 0, 1, 1, colour, 0, e.rotation});
      break;
    case Element::Kind::Picture:
      pictureQuads(*e.picture, colour, e.x0, e.y0, e.x1, e.y1, e.rotation);
      break;
    case Element::Kind::Minimap:
      if (const MinimapSystem* map = map_.get())
        minimap_.draw(*map, textures_, list_, engine_.time().frameCount(), e.x0, e.y0, e.x1, e.y1,
                      colour.a);
      break;
    case Element::Kind::None:
      break;
  }
  const bool onScreen = !(e.x1 < 0 || e.y1 < 0 || e.x0 > frame_.width || e.y0 > frame_.height);
  if (text) {
    // A label fades with its picture: on an opaque button with presses off it shows at 0.45 of its
    // own opacity.
    float alpha = (image || sprite) ? colour.a : 1;
    textQuads(e, *text, alpha, c.x + frame_.pixels(text->offset.x * scale.x),
              c.y - frame_.pixels(text->offset.y * scale.y), scale);
  }
  // A text-only object was measured by its text.
  if (image || sprite) e.drawn = onScreen;
}

void ScreenLayer::pictureQuads(const Picture& pic, Color colour, float x0, float y0, float x1,
                               float y1, float rotation) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, w = x1 - x0, h = y1 - y0;
  if (pic.slice <= 0) {
    list_.quads.push_back({x0, y0, x1, y1, 0, 0, 1, 1, colour, pic.texture, rotation});
    return;
  }
  // Nine parts: corners keep their shape, edges and middle stretch.
  float corner = std::min({w / 2, h / 2, pic.slice * std::max(0.5f, frame_.scale / 64)});
  // With a slice of 16, corners are 16 pixels at a frame scale of 64 and 8 at a scale of 32 or
  // less. A box 20 pixels wide caps them at 10, so opposite corners never overlap.
  const float xs[4] = {cx - w / 2, cx - w / 2 + corner, cx + w / 2 - corner, cx + w / 2};
  const float ys[4] = {cy - h / 2, cy - h / 2 + corner, cy + h / 2 - corner, cy + h / 2};
  // The slice as a share of the picture: 16 of 64 pixels is 0.25, so the outer parts sample 0 to
  // 0.25 and 0.75 to 1.
  const float su = static_cast<float>(pic.slice) / pic.width;
  const float sv = static_cast<float>(pic.slice) / pic.height;
  const float us[4] = {0, su, 1 - su, 1};
  const float vs[4] = {0, sv, 1 - sv, 1};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      float qw = xs[i + 1] - xs[i], qh = ys[j + 1] - ys[j];
      // A box no wider than two corners leaves the middle column without width, and such a part
      // makes no quad.
      if (qw <= 0 || qh <= 0) continue;
      // Each part turns about its own centre; placing that centre turned about the
      // whole's turns the whole rigidly.
      Vec2 m = turned((xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2, cx, cy, rotation);
      list_.quads.push_back({m.x - qw / 2, m.y - qh / 2, m.x + qw / 2, m.y + qh / 2, us[i], vs[j],
                             us[i + 1], vs[j + 1], colour, pic.texture, rotation});
    }
}

void ScreenLayer::textQuads(Element& e, const TextMesh& text, float alpha, float cx, float cy,
                            Vec2 scale) {
  Color colour = text.color;
  colour.a *= alpha;
  if (colour.a <= kInvisible || text.text.empty()) return;
  // Rasterised at the frame's size, not the object's (a pulsing button would
  // otherwise make new pictures every frame): the object's scale stretches the quad.
  int pixelHeight = static_cast<int>(std::lround(frame_.pixels(text.size)));
  // The wrap width leaves out the object's scale as well, so a pulsing object asks for the same
  // wrap every frame.
  float wrap = text.width > 0 ? frame_.pixels(text.width) : 0;
  const auto& lines = e.lines.lines(font_, textures_, text.text, pixelHeight, wrap);
  float total = 0;
  // The height is summed first to centre the block on cy: two lines of 20 pixels start at cy - 20.
  for (const auto& l : lines) total += l.height * scale.y;
  float y = cy - total / 2;
  float tx0 = cx, ty0 = cy, tx1 = cx, ty1 = cy;
  for (const auto& l : lines) {
    float lw = l.width * scale.x, lh = l.height * scale.y;
    if (l.texture) {
      // Every line turns about the centre of the element's rectangle, not its own, so the label
      // stays in place on a turned picture.
      Vec2 m =
          turned(cx, y + lh / 2, e.x0 + (e.x1 - e.x0) / 2, e.y0 + (e.y1 - e.y0) / 2, e.rotation);
      list_.quads.push_back({m.x - lw / 2, m.y - lh / 2, m.x + lw / 2, m.y + lh / 2, 0, 0, 1, 1,
                             colour, l.texture, e.rotation});
      tx0 = std::min(tx0, cx - lw / 2), tx1 = std::max(tx1, cx + lw / 2);
    }
    // A line without a texture still takes up its height, which keeps the gap of a blank line.
    y += lh;
  }
  ty0 = cy - total / 2, ty1 = cy + total / 2;
  // A text-only object is as big as its text.
  if (!e.image.get() && !e.sprite.get()) {
    // Replaces the provisional box from drawElement(), which had to stay until the lines above had
    // turned about its centre.
    e.x0 = tx0, e.y0 = ty0, e.x1 = tx1, e.y1 = ty1;
    // If no line had a texture, tx1 equals tx0 and the object counts as not drawn.
    e.drawn = tx1 > tx0 && tx1 >= 0 && tx0 <= frame_.width && ty1 >= 0 && ty0 <= frame_.height;
  }
}

}  // namespace engine::ui
