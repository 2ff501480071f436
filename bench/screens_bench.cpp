// The 2D layer's CPU cost per frame at 1280x720: walking the scene's UI objects into
// the overlay's quads (with the countdown's text, the minimap's redraw every few
// frames and the pointer read), and its allocations once the screen is shown.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/session/session.h"
#include "bench_support.h"
#include "engine/core/engine.h"
#include "engine/render/font.h"
#include "engine/ui/screens.h"
#include "game/game.h"
#include "game/gameplay/GamePlayScript.h"

namespace {

// Text as blocks, into the image's own storage (as the TrueType one does once
// its picture has grown to size), so the benchmark measures the layer, not a font.
class BlockFont : public engine::FontRasterizer {
 public:
  bool rasterize(std::string_view utf8, int pixelHeight, engine::Image& out) override {
    out.width = std::max(1, static_cast<int>(utf8.size()) * pixelHeight / 2);
    out.height = pixelHeight;
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 255);
    return true;
  }
};

// The countdown held above zero, so the HUD stays up (with its minimap) however many
// frames the benchmark runs.
void keepTime(app::Session& s) {
  if (engine::GameObject* plate = s.engine().findActive("TimerBg"))
    if (auto* gp = plate->tryGet<GamePlayScript>()) gp->Count = std::max(gp->Count, 100.0f);
}

void BM_ScreensFrame(benchmark::State& state, const char* scene, const char* setup) {
  app::SessionOptions o;
  o.startScene = scene;
  o.network = engine::Reachability::LocalArea;
  app::Session s(o);
  s.command("prefs set Policy int 1");
  s.command(setup);
  BlockFont font;
  engine::ui::Screens screens(s.engine(), &font);
  // Shown: a couple of seconds of frames, so every picture and text exists.
  for (int i = 0; i < 150; ++i) {
    s.frames(1);
    screens.draw(1280, 720);
  }
  size_t allocations = 0, quads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    keepTime(s);
    s.frames(1);  // the game's own frame is not the layer's cost
    state.ResumeTiming();
    size_t before = bench_support::allocations.load();
    screens.pointer().update();
    screens.adCard().update();
    screens.draw(1280, 720);
    allocations += bench_support::allocations.load() - before;
    quads += screens.drawList().quads.size();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(allocations) / n);
  state.counters["quads"] = benchmark::Counter(static_cast<double>(quads) / n);
  if (quads == 0) state.SkipWithError("the layer drew nothing: not measuring a shown screen");
  if (std::string_view(scene) == "2_GamePlay")
    for (const auto& e : screens.layer().elements())
      if (e.object.get() && e.object->name() == "Map" && !e.drawn)
        state.SkipWithError("the HUD's minimap was not on screen: not measuring the HUD");
  game::resetProcessState();
}
BENCHMARK_CAPTURE(BM_ScreensFrame, gameplay_hud, "2_GamePlay", "prefs set levelConditions int 1")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScreensFrame, main_menu, "0_MainMenu", "frames 1")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScreensFrame, level_selection, "1_Levels", "prefs set Level int 3")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
