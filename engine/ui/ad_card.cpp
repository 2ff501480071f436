/*
 * Shows a test advert as a card over the whole window and lets the player dismiss it once its
 * display time has passed. update() polls the simulated network and runs the timer, draw() paints
 * the card and records the close button's rectangle, and press() tests a tap against that
 * rectangle. close() checks the time itself, so its callers need not. With another kind of network
 * update() returns early and the card stays down.
 */
#include "engine/ui/ad_card.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/ads/simulated_ad_network.h"
#include "engine/log/log.h"
#include "engine/time/clock.h"
#include "engine/ui/screen_layer.h"

namespace engine::ui {

void AdCard::update() {
  UiHost& e = layer_.engine();
  auto* network = dynamic_cast<SimulatedAdNetwork*>(e.ads());
  if (!network) return;
  std::vector<std::string> screen = network->onScreen();  // empty: no allocation
  if (screen.empty()) {
    showing_.clear();
    return;
  }
  // The last entry is the one shown, and a change of name restarts the timer. Unscaled time drives
  // it, so a time scale of zero does not hold the advert up.
  if (screen.back() != showing_) {
    showing_ = screen.back();
    rewarded_ = showing_.starts_with("rewarded");
    shownFor_ = 0;
  }
  shownFor_ += e.time().unscaledDeltaTime();
}

bool AdCard::closable() const {
  return active() && shownFor_ >= (rewarded_ ? kRewarded : kInterstitial);
}

bool AdCard::close() {
  if (!closable()) return false;
  if (auto* network = dynamic_cast<SimulatedAdNetwork*>(layer_.engine().ads())) {
    std::string problem = network->control({rewarded_ ? "reward" : "close"});
    if (!problem.empty()) layer_.engine().log().error("advert card: " + problem);
  }
  // Cleared even after a reported problem: if the network still lists the advert, the next
  // update() raises the card again with its timer at zero.
  showing_.clear();
  return true;
}

void AdCard::press(Vec2 at) {
  if (at.x >= closeX0 && at.x <= closeX1 && at.y >= closeY0 && at.y <= closeY1) close();
}

void AdCard::draw() {
  if (!active()) return;
  const ScreenFrame& f = layer_.frame();
  DrawList2D& list = layer_.drawList();
  TextureSet& textures = layer_.textures();
  list.quads.push_back({0, 0, f.width, f.height, 0, 0, 1, 1, {0.02f, 0.03f, 0.05f, 0.96f}, 0, 0});
  const float side = std::min(f.width, f.height);
  const float cx = f.width / 2, cy = f.height / 2;
  // Half sizes. At 1920 x 1080 the width is min(1536, 1404) / 2 = 702; at 1080 x 1920 it is
  // min(864, 1404) / 2 = 432, which keeps a margin at the sides.
  const float pw = std::min(f.width * 0.8f, side * 1.3f) / 2, ph = side * 0.34f;
  if (!panel_) panel_ = layer_.pictures().find("panel");
  if (!closeButton_) closeButton_ = layer_.pictures().find("round.close");
  if (panel_) layer_.pictureQuads(*panel_, {1, 1, 1, 1}, cx - pw, cy - ph, cx + pw, cy + ph, 0);
  auto line = [&](TextCache& cache, std::string_view text, float y, float height) {
    for (const auto& l : cache.lines(font_, textures, text, static_cast<int>(height), 0))
      if (l.texture)
        list.quads.push_back({cx - l.width / 2.0f,
                              y - l.height / 2.0f,
                              cx + l.width / 2.0f,
                              y + l.height / 2.0f,
                              0,
                              0,
                              1,
                              1,
                              {1, 1, 1, 1},
                              l.texture,
                              0});
  };
  line(title_, rewarded_ ? "Rewarded advert" : "Advert", cy - ph * 0.35f, side * 0.09f);
  const float wait = (rewarded_ ? kRewarded : kInterstitial) - shownFor_;
  // Rounded up, so 2.1 seconds left reads 3 and the count does not show 0 while waiting.
  if (wait > 0)
    std::snprintf(noteText_, sizeof noteText_, "A test advert. Close in %d",
                  static_cast<int>(std::ceil(wait)));
  else
    std::snprintf(noteText_, sizeof noteText_,
                  rewarded_ ? "Watched: close to collect" : "A test advert");
  line(note_, noteText_, cy + ph * 0.3f, side * 0.05f);
  // Reset on each draw, so a tap finds the button only where this frame shows it.
  closeX0 = closeY0 = closeX1 = closeY1 = -1;
  if (wait <= 0)
    if (const Picture* x = closeButton_) {
      const float r = side * 0.06f, bx = cx + pw - r * 0.6f, by = cy - ph + r * 0.6f;
      closeX0 = bx - r, closeY0 = by - r, closeX1 = bx + r, closeY1 = by + r;
      list.quads.push_back(
          {closeX0, closeY0, closeX1, closeY1, 0, 0, 1, 1, {1, 1, 1, 1}, x->texture, 0});
    }
}

}  // namespace engine::ui
