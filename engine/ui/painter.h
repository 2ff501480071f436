#pragma once

#include <cstdint>

#include "engine/math/vec.h"
#include "engine/render/image.h"

namespace engine::ui {

// Draws anti-aliased shapes into an Image, each blended over what is there. Shapes
// are given in pixels of the image (x right, y down); coverage comes from each
// shape's signed distance, so edges stay smooth at any size.
class Painter {
 public:
  explicit Painter(Image& image) : image_(image) {}

  void clear(Color c = {0, 0, 0, 0});
  void roundRect(float x0, float y0, float x1, float y1, float radius, Color c);
  // A rounded frame `thickness` wide inside the given bounds.
  void roundFrame(float x0, float y0, float x1, float y1, float radius, float thickness, Color c);
  void circle(float cx, float cy, float r, Color c);
  // A ring of mean radius r; with an arc (degrees, 0 up, clockwise) only that part.
  void ring(float cx, float cy, float r, float thickness, Color c, float fromDeg = 0,
            float toDeg = 360);
  void triangle(Vec2 a, Vec2 b, Vec2 c, Color col);
  // A line with round caps, `width` across.
  void line(Vec2 a, Vec2 b, float width, Color c);

 private:
  template <class Distance>
  void fill(float x0, float y0, float x1, float y1, Color c, Distance d);
  void blend(int x, int y, Color c, float coverage);
  Image& image_;
};

}  // namespace engine::ui
