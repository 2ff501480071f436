/*
 * Paints the HUD's pictures from shapes and keeps a record of each by name. Pictures::find returns
 * a stored picture or tries paintBase, then paintIcon; whichever knows the name fills a fresh
 * image, which paintInto moves into the texture set. Icon functions share one signature and work
 * in fractions of the side, so the same one serves as a white glyph on a round button or, drawn
 * twice, as an outlined bare icon. The ink and white given to them are opaque, so overlapping
 * parts of one icon merge.
 */
#include "engine/ui/pictures.h"

#include <array>
#include <cmath>

#include "engine/ui/painter.h"

namespace engine::ui {
namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kInk{0.09f, 0.11f, 0.15f, 1};
constexpr Color kAccent{0.97f, 0.62f, 0.12f, 1};
constexpr Color kAccentLight{1.0f, 0.78f, 0.36f, 1};
constexpr Color kAccentDark{0.55f, 0.29f, 0.03f, 1};
constexpr Color kSlate{0.12f, 0.17f, 0.23f, 0.94f};
constexpr Color kEdge{0.86f, 0.91f, 0.95f, 1};
constexpr Color kGo{0.30f, 0.80f, 0.38f, 1};
constexpr Color kStop{0.90f, 0.28f, 0.24f, 1};
constexpr float kPi = 3.14159265f;

// An icon drawn into a square of side s, grown by `g` pixels all round (the dark
// outline is the same icon grown, drawn first).
using Icon = void (*)(Painter&, float s, Color c, float g);

void pauseIcon(Painter& p, float s, Color c, float g) {
  p.roundRect(s * 0.31f - g, s * 0.26f - g, s * 0.44f + g, s * 0.74f + g, s * 0.04f + g, c);
  p.roundRect(s * 0.56f - g, s * 0.26f - g, s * 0.69f + g, s * 0.74f + g, s * 0.04f + g, c);
}

void playIcon(Painter& p, float s, Color c, float g) {
  p.triangle({s * 0.36f - g, s * 0.24f - g * 1.6f}, {s * 0.36f - g, s * 0.76f + g * 1.6f},
             {s * 0.78f + g * 1.8f, s * 0.5f}, c);
}

void nextIcon(Painter& p, float s, Color c, float g) {
  p.triangle({s * 0.28f - g, s * 0.26f - g * 1.6f}, {s * 0.28f - g, s * 0.74f + g * 1.6f},
             {s * 0.62f + g * 1.8f, s * 0.5f}, c);
  p.roundRect(s * 0.64f - g, s * 0.26f - g, s * 0.75f + g, s * 0.74f + g, s * 0.03f + g, c);
}

void replayIcon(Painter& p, float s, Color c, float g) {
  float r = s * 0.24f, cx = s * 0.5f, cy = s * 0.52f;
  p.ring(cx, cy, r, s * 0.09f + 2 * g, c, 50, 330);
  // Arrow head at the arc's start, pointing back along it (anticlockwise).
  float a = 50 * kPi / 180;
  Vec2 end{cx + std::sin(a) * r, cy - std::cos(a) * r};
  // At 50 degrees radial is about (0.77, -0.64) and back (-0.64, -0.77): w spreads the head's base
  // across the stroke and len pushes its tip up and left into the arc's 80 degree gap.
  Vec2 radial{std::sin(a), -std::cos(a)}, back{-std::cos(a), -std::sin(a)};
  float w = s * 0.13f + g * 1.5f, len = s * 0.16f + g * 2;
  p.triangle({end.x + radial.x * w, end.y + radial.y * w},
             {end.x - radial.x * w, end.y - radial.y * w},
             {end.x + back.x * len, end.y + back.y * len}, c);
}

void menuIcon(Painter& p, float s, Color c, float g) {
  for (float y : {0.32f, 0.5f, 0.68f})
    p.line({s * 0.3f, s * y}, {s * 0.7f, s * y}, s * 0.09f + 2 * g, c);
}

// The shaft ends at 0.55 with a round cap, past the head's base at 0.5, so the cap is hidden
// inside the head and no gap shows.
void arrowRight(Painter& p, float s, Color c, float g) {
  p.line({s * 0.2f, s * 0.5f}, {s * 0.55f, s * 0.5f}, s * 0.16f + 2 * g, c);
  p.triangle({s * 0.5f - g, s * 0.2f - g * 1.6f}, {s * 0.5f - g, s * 0.8f + g * 1.6f},
             {s * 0.84f + g * 1.8f, s * 0.5f}, c);
}

void arrowLeft(Painter& p, float s, Color c, float g) {
  p.line({s * 0.45f, s * 0.5f}, {s * 0.8f, s * 0.5f}, s * 0.16f + 2 * g, c);
  p.triangle({s * 0.5f + g, s * 0.2f - g * 1.6f}, {s * 0.5f + g, s * 0.8f + g * 1.6f},
             {s * 0.16f - g * 1.8f, s * 0.5f}, c);
}

void arrowDown(Painter& p, float s, Color c, float g) {
  p.line({s * 0.5f, s * 0.2f}, {s * 0.5f, s * 0.55f}, s * 0.16f + 2 * g, c);
  p.triangle({s * 0.2f - g * 1.6f, s * 0.5f - g}, {s * 0.8f + g * 1.6f, s * 0.5f - g},
             {s * 0.5f, s * 0.84f + g * 1.8f}, c);
}

void touchIcon(Painter& p, float s, Color c, float g) {
  p.triangle({s * 0.44f + g, s * 0.3f - g * 1.6f}, {s * 0.44f + g, s * 0.7f + g * 1.6f},
             {s * 0.16f - g * 1.8f, s * 0.5f}, c);
  p.triangle({s * 0.56f - g, s * 0.3f - g * 1.6f}, {s * 0.56f - g, s * 0.7f + g * 1.6f},
             {s * 0.84f + g * 1.8f, s * 0.5f}, c);
}

void tiltIcon(Painter& p, float s, Color c, float g) {
  // A phone leaning right.
  float a = 20 * kPi / 180, ca = std::cos(a), sa = std::sin(a);
  // Turns a point about the icon's centre, clockwise on screen as y grows downwards: (0, -0.3 s)
  // moves about 0.1 s to the right, so the top leans right.
  auto at = [&](float x, float y) {
    return Vec2{s * 0.5f + x * ca - y * sa, s * 0.5f + x * sa + y * ca};
  };
  Vec2 q[4] = {at(-s * 0.17f, -s * 0.3f), at(s * 0.17f, -s * 0.3f), at(s * 0.17f, s * 0.3f),
               at(-s * 0.17f, s * 0.3f)};
  for (int i = 0; i < 4; ++i) p.line(q[i], q[(i + 1) % 4], s * 0.08f + 2 * g, c);
  Vec2 dot = at(0, s * 0.2f);
  p.circle(dot.x, dot.y, s * 0.04f + g, c);
}

void wheelIcon(Painter& p, float s, Color c, float g) {
  float cx = s * 0.5f, cy = s * 0.5f, r = s * 0.36f;
  p.ring(cx, cy, r, s * 0.1f + 2 * g, c);
  p.circle(cx, cy, s * 0.1f + g, c);
  for (Vec2 d : {Vec2{-1, 0}, Vec2{1, 0}, Vec2{0, 1}})
    p.line({cx, cy}, {cx + d.x * r, cy + d.y * r}, s * 0.08f + 2 * g, c);
}

void closeIcon(Painter& p, float s, Color c, float g) {
  p.line({s * 0.32f, s * 0.32f}, {s * 0.68f, s * 0.68f}, s * 0.1f + 2 * g, c);
  p.line({s * 0.68f, s * 0.32f}, {s * 0.32f, s * 0.68f}, s * 0.1f + 2 * g, c);
}

void lockIcon(Painter& p, float s, Color c, float g) {
  // 270 to 450 passes through up, giving the upper half ring. Its ends sit at x = 0.34 s and 0.66
  // s, where the two legs start; the body, drawn last, covers their lower ends.
  p.ring(s * 0.5f, s * 0.44f, s * 0.16f, s * 0.08f + 2 * g, c, 270, 450);
  p.line({s * 0.34f, s * 0.44f}, {s * 0.34f, s * 0.5f}, s * 0.08f + 2 * g, c);
  p.line({s * 0.66f, s * 0.44f}, {s * 0.66f, s * 0.5f}, s * 0.08f + 2 * g, c);
  p.roundRect(s * 0.24f - g, s * 0.48f - g, s * 0.76f + g, s * 0.86f + g, s * 0.07f + g, c);
}

void spinnerIcon(Painter& p, float s, Color c, float g) {
  p.ring(s * 0.5f, s * 0.5f, s * 0.34f, s * 0.1f + 2 * g, c, 0, 280);
}

// Three nested rounded boxes, each inset a further 0.04 s with a smaller radius, leave an ink rim
// and a coloured edge round the dark face. The order matters, as each covers the middle of the one
// before.
void pedal(Painter& p, float x0, float y0, float x1, float y1, float s, Color edge) {
  p.roundRect(x0, y0, x1, y1, s * 0.12f, kInk);
  p.roundRect(x0 + s * 0.04f, y0 + s * 0.04f, x1 - s * 0.04f, y1 - s * 0.04f, s * 0.09f, edge);
  p.roundRect(x0 + s * 0.08f, y0 + s * 0.08f, x1 - s * 0.08f, y1 - s * 0.08f, s * 0.06f,
              {0.22f, 0.25f, 0.29f, 1});
  const float inner = (y1 - y0) - s * 0.24f;
  for (int i = 0; i < 4; ++i) {
    // Centres each bar in its quarter of the inner height. For the brake that height is 76.8 -
    // 30.72 = 46.08 pixels, so the bars lie 11.52 apart.
    float y = y0 + s * 0.12f + inner * (i + 0.5f) / 4;
    p.line({x0 + s * 0.16f, y}, {x1 - s * 0.16f, y}, s * 0.035f, {0.55f, 0.58f, 0.62f, 1});
  }
}

void starIcon(Painter& p, float s, Color c, float g) {
  // The centre sits below the middle because the lower tips reach down only cos 36, about 0.81, of
  // the outer radius: the ungrown star then spans 0.07 s to 0.90 s.
  const float cx = s * 0.5f, cy = s * 0.53f, outer = s * 0.46f + g * 1.6f, inner = s * 0.19f + g;
  for (int i = 0; i < 10; ++i) {
    const float a0 = i * kPi / 5, a1 = (i + 1) * kPi / 5;
    const float r0 = i % 2 ? inner : outer, r1 = i % 2 ? outer : inner;
    p.triangle({cx, cy}, {cx + std::sin(a0) * r0, cy - std::cos(a0) * r0},
               {cx + std::sin(a1) * r1, cy - std::cos(a1) * r1}, c);
  }
}

// Teeth start at 0.2 s from the centre, within the ring's band of 0.14 s to 0.24 s, so they join
// it without reaching into the hole.
void gearIcon(Painter& p, float s, Color c, float g) {
  float cx = s * 0.5f, cy = s * 0.5f;
  for (int i = 0; i < 8; ++i) {
    float a = i * kPi / 4;
    p.line({cx + std::sin(a) * s * 0.2f, cy - std::cos(a) * s * 0.2f},
           {cx + std::sin(a) * s * 0.3f, cy - std::cos(a) * s * 0.3f}, s * 0.1f + 2 * g, c);
  }
  p.ring(cx, cy, s * 0.19f, s * 0.1f + 2 * g, c);
}

// The icons a round button or a bare icon can carry.
struct IconEntry {
  std::string_view name;
  Icon icon;
};
// The array size must match the list: spare entries would carry a null icon. Several names may
// share one drawing, as left and arrow.left do.
constexpr std::array<IconEntry, 18> kIcons{{
    {"gear", gearIcon},
    {"pause", pauseIcon},
    {"play", playIcon},
    {"replay", replayIcon},
    {"next", nextIcon},
    {"menu", menuIcon},
    {"tilt", tiltIcon},
    {"touch", touchIcon},
    {"wheel", wheelIcon},
    {"left", arrowLeft},
    {"right", arrowRight},
    {"close", closeIcon},
    {"lock", lockIcon},
    {"arrow.left", arrowLeft},
    {"arrow.right", arrowRight},
    {"arrow.down", arrowDown},
    {"spinner", spinnerIcon},
    {"star", starIcon},
}};

Icon iconNamed(std::string_view name) {
  for (const IconEntry& e : kIcons)
    if (e.name == name) return e.icon;
  return nullptr;
}

constexpr int kIconSide = 128;
constexpr int kSliceSide = 96;
// Wide enough for the bases' corners: a radius of 26 starting at most 3 pixels in ends by pixel
// 29, so only straight edges and the middle get stretched.
constexpr int kSlice = 32;

Picture paintInto(TextureSet& set, Image image, int slice) {
  Picture pic{0, image.width, image.height, slice};
  pic.texture = set.add(std::move(image));
  return pic;
}

// The nine-part bases.
bool paintBase(std::string_view name, Image& img) {
  Painter p(img);
  const float s = kSliceSide, r = 26;
  if (name == "button") {
    p.roundRect(2, 3, s - 2, s - 1, r, {0, 0, 0, 0.35f});
    p.roundRect(1, 1, s - 1, s - 3, r, kAccentDark);
    p.roundRect(5, 5, s - 5, s - 7, r - 4, kAccent);
    // The accent box drawn next starts 6 pixels lower and covers the rest of this one, so only a
    // light strip along the top edge remains.
    p.roundRect(9, 8, s - 9, s * 0.45f, r - 8, kAccentLight);
    p.roundRect(9, 14, s - 9, s - 11, r - 8, kAccent);
  } else if (name == "panel") {
    p.roundRect(1, 1, s - 1, s - 1, r, kEdge);
    p.roundRect(5, 5, s - 5, s - 5, r - 4, kSlate);
  } else if (name == "plate") {
    p.roundRect(1, 1, s - 1, s - 1, r, kAccent);
    p.roundRect(5, 5, s - 5, s - 5, r - 4, {0.08f, 0.1f, 0.14f, 0.9f});
  } else if (name == "highlight") {
    p.roundFrame(1, 1, s - 1, s - 1, r, 7, {1, 0.95f, 0.55f, 1});
  } else {
    return false;
  }
  return true;
}

bool paintIcon(std::string_view name, Image& img) {
  Painter p(img);
  const float s = kIconSide;
  if (name.starts_with("round.")) {
    Icon icon = iconNamed(name.substr(6));
    if (!icon) return false;
    p.circle(s / 2, s / 2 + 2, s * 0.48f, {0, 0, 0, 0.35f});
    p.circle(s / 2, s / 2, s * 0.48f, kAccentDark);
    p.circle(s / 2, s / 2, s * 0.44f, kAccent);
    // A light disc covered by an equal accent one about 8 pixels lower leaves a crescent of light
    // at the top.
    p.circle(s / 2, s * 0.44f, s * 0.36f, kAccentLight);
    p.circle(s / 2, s * 0.5f, s * 0.36f, kAccent);
    icon(p, s, kWhite, 0);
    return true;
  }
  if (name == "pedal.gas") {
    pedal(p, s * 0.24f, s * 0.04f, s * 0.76f, s * 0.96f, s, kGo);
    return true;
  }
  if (name == "pedal.brake") {
    pedal(p, s * 0.06f, s * 0.2f, s * 0.94f, s * 0.8f, s, kStop);
    return true;
  }
  if (name == "map.truck" || name == "map.car" || name == "map.pointer") {
    // An arrowhead pointing up: the vehicle's heading, or the way to the delivery point.
    Color fill = name == "map.truck" ? Color{0.25f, 0.6f, 1, 1} : name == "map.car" ? kGo : kAccent;
    p.triangle({s * 0.5f, s * 0.04f}, {s * 0.1f, s * 0.94f}, {s * 0.9f, s * 0.94f}, kInk);
    p.triangle({s * 0.5f, s * 0.18f}, {s * 0.22f, s * 0.86f}, {s * 0.78f, s * 0.86f}, fill);
    return true;
  }
  if (name == "map.target") {
    p.circle(s / 2, s / 2, s * 0.46f, kInk);
    p.circle(s / 2, s / 2, s * 0.38f, kStop);
    p.circle(s / 2, s / 2, s * 0.24f, kWhite);
    p.circle(s / 2, s / 2, s * 0.12f, kStop);
    return true;
  }
  if (name == "map.frame") {
    // The ring's outer edge is at 0.47 + 0.025 = 0.495 of the side from the centre, just inside
    // the image, so it is not cut off.
    p.ring(s / 2, s / 2, s * 0.47f, s * 0.05f, kEdge);
    return true;
  }
  if (Icon icon = iconNamed(name)) {
    // Grown by 0.035 * 128, about 4.5 pixels, and drawn first so the ink shows only as a rim round
    // the white.
    icon(p, s, kInk, s * 0.035f);
    icon(p, s, kWhite, 0);
    return true;
  }
  return false;
}

}  // namespace

const Picture* Pictures::find(std::string_view name) {
  // Pointers to unordered_map elements survive rehashing, so a returned picture stays valid as
  // more names are added. Null results are not stored: an unknown name is tried afresh each time.
  if (auto it = painted_.find(std::string(name)); it != painted_.end()) return &it->second;
  Image base(kSliceSide, kSliceSide);
  if (paintBase(name, base))
    return &painted_.emplace(std::string(name), paintInto(textures_, std::move(base), kSlice))
                .first->second;
  Image icon(kIconSide, kIconSide);
  if (paintIcon(name, icon))
    return &painted_.emplace(std::string(name), paintInto(textures_, std::move(icon), 0))
                .first->second;
  return nullptr;
}

}  // namespace engine::ui
