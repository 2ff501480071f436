/*
 * Start keeps the shared material and its offset, Update derives a new offset from the total time,
 * and OnDisable puts the old one back.
 */
#include "game/frontend/bgScrollling.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/core/engine.h"

void bgScrollling::Start() {
  material_ = &gameObject().get<engine::MeshRenderer>().sharedMaterial();
  savedOffset = material_->mainTextureOffset;
  for (const char* name : {"collision", "partical1"}) {
    auto& particles = engine().find(name).get<engine::ParticleSystem>();
    particles.sortingOrder = 50;
    particles.Play();
  }
}

void bgScrollling::Update() {
  if (!material_) return;
  const double cycles = engine().time().time() * speed;
  // 2.5 cycles give 0.5; floor rounds down, so a negative speed works too and -0.25 gives 0.75.
  float x = static_cast<float>(cycles - std::floor(cycles));  // [0, 1)
  // A double just under 1 can round up to 1.0f in the cast.
  if (x >= 1) x = 0;
  // "X1 :0.25", formatted on the stack: this runs every frame.
  char line[48] = "X1 :";
  const size_t prefix = std::strlen(line);
  auto [end, ec] = std::to_chars(line + prefix, line + sizeof line, x);
  if (ec == std::errc()) engine().log().info(std::string_view(line, end - line));
  material_->mainTextureOffset = {x, 0};
}

void bgScrollling::OnDisable() {
  // The pointer is still null if Start has not run.
  if (material_) material_->mainTextureOffset = savedOffset;
}
