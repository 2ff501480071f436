#pragma once

#include <string>

#include "engine/math/vec.h"
#include "engine/ui/text_cache.h"

namespace engine::ui {

class ScreenLayer;

// The simulated network's full-screen adverts as a phone player would see them: a
// card over the whole window while an interstitial or rewarded advert is up, with
// a close button once it has been on screen for its display time (kInterstitial or
// kRewarded real seconds). Closing a rewarded advert after its time counts as
// watched to the end (the reward is paid); the network may also close it itself.
class AdCard {
 public:
  static constexpr float kInterstitial = 3;  // real seconds before it can be closed
  static constexpr float kRewarded = 5;

  explicit AdCard(ScreenLayer& layer, FontRasterizer* font) : layer_(layer), font_(font) {}

  // Step 1 of a frame: what the network has on screen now.
  void update();
  bool active() const { return !showing_.empty(); }
  bool rewarded() const { return rewarded_; }
  bool closable() const;
  // A press anywhere while the card is up; closes it when on the close button.
  void press(Vec2 at);
  // Closes it (the controller's A) when it can be closed.
  bool close();
  // Appends the card's quads on top of the rest.
  void draw();
  // The close button's rectangle in the last drawn frame.
  float closeX0 = 0, closeY0 = 0, closeX1 = 0, closeY1 = 0;

 private:
  ScreenLayer& layer_;
  FontRasterizer* font_;
  std::string showing_;  // "interstitial:UNIT", or empty
  bool rewarded_ = false;
  float shownFor_ = 0;
  const struct Picture* panel_ = nullptr;
  const struct Picture* closeButton_ = nullptr;
  TextCache title_, note_;
  char noteText_[64] = {};
};

}  // namespace engine::ui
