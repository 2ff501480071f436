#include "app/autoplay/autoplay.h"
#include "app/window/window_loop.h"

#include <cstdio>

#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/store/store.h"
#include "game/frontend/LevelsScript.h"
#include "game/frontend/MainMenuEfftecs.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/gameplay/LevelTable.h"
#include "game/missions/StageTables.h"
#include "game/state/GameManager.h"
#include "game/state/keys.h"

namespace app {
namespace {

using engine::PlayerPrefs;

// Pauses a player would leave: the menus' entrance effects, the end-of-run panel.
constexpr double kMenuPause = 1.5;
constexpr double kAfterRun = 3.0;
// A level that runs this far past its countdown has stalled for good.
constexpr double kStallMargin = 60;
// A menu's button pressed this long ago and its next scene not there: it never comes
// (the level selection takes 4 s and an advert).
constexpr double kSceneWait = 30;

}  // namespace

Autoplay::Autoplay(engine::Engine& engine, engine::RoadNetwork roads, std::ostream& progress)
    : Autoplay(engine, progress) {
  pilot_.emplace(std::move(roads));
}

Autoplay::Autoplay(engine::Engine& engine, std::ostream& progress)
    : engine_(engine), progress_(progress) {
  onlyStored_ = engine.sceneName() == "2_GamePlay";
  logSink_ = engine.log().addSink([this](engine::LogLevel level, std::string_view text) {
    if (level == engine::LogLevel::Error) lastError_ = text;
  });
}

Autoplay::~Autoplay() { engine_.log().removeSink(logSink_); }

void Autoplay::stop(const std::string& why) {
  if (stopped_.empty()) stopped_ = why;
  done_ = true;
}

double Autoplay::now() const { return engine_.time().realtime(); }

int Autoplay::exitCode() const {
  if (results_.empty()) return 1;
  for (const auto& r : results_)
    if (r.outcome != "completed") return 1;
  return 0;
}

void Autoplay::step() {
  if (done_) return;
  if (engine_.sceneName() != scene_) {
    scene_ = engine_.sceneName();
    sceneSince_ = now();
    sceneFrame_ = engine_.time().frameCount();
    acted_ = false;
  }
  if (scene_ == "0_MainMenu") menu();
  else if (scene_ == "1_Levels") levels();
  else if (scene_ == "2_GamePlay") gameplay();
  if (!done_ && scene_ != "2_GamePlay" && acted_ && now() - sceneSince_ > kSceneWait)
    stop("the scene after " + scene_ + " did not come");
}

void Autoplay::menu() {
  auto* m = engine_.findComponent<MainMenuEfftecs>();
  if (!m || acted_ || now() - sceneSince_ < kMenuPause) return;
  if (PlayerPrefs::GetInt(keys::kPolicy) == 0) {
    m->BtnAccept();
    sceneSince_ = now();  // the consent panel slides away first
    return;
  }
  acted_ = true;
  m->btnPlay();
}

void Autoplay::levels() {
  auto* l = engine_.findComponent<LevelsScript>();
  if (!l || acted_ || now() - sceneSince_ < kMenuPause) return;
  // The next level to play: the first one when nothing has been played yet, else
  // the one after the last win (the page the next-level command opens).
  const int want = results_.empty() ? 1 : results_.back().level + 1;
  const int unlocked = PlayerPrefs::GetInt(keys::kLevel);
  if (want > LevelsScript::kLevels || want > unlocked) {
    done_ = true;
    return;
  }
  while (l->rightCounter + 1 > want && !l->btnLCheck) l->leftBtnFunc();
  while (l->rightCounter + 1 < want && !l->btnRCheck) l->rightBtnFunc();
  if (l->rightCounter + 1 != want) {
    stop("cannot page to level " + std::to_string(want));
    return;
  }
  acted_ = true;
  l->btnLevel();
}

void Autoplay::finishLevel(const std::string& outcome) {
  if (!playing_) return;
  LevelResult& r = results_.back();
  r.outcome = outcome;
  if (GamePlayScript* g = script_.get()) r.used = r.limit - g->Count;
  playing_ = false;
  endedAt_ = now();
}

void Autoplay::gameplay() {
  GameManager& gm = GameManager::Instance();
  if (!script_) {
    engine::GameObject* plate = engine_.findActive("TimerBg");
    script_ = plate ? plate->tryGet<GamePlayScript>() : nullptr;
  }
  if (!pilot_) {
    const engine::RoadNetwork* roads = engine_.roads();
    if (!roads) {
      stop("the gameplay scene has no roads to drive (roads_" + engine_.sceneName() + ".json)");
      return;
    }
    pilot_.emplace(*roads);
  }
  GamePlayScript* script = script_.get();
  if (!script) {
    if (now() - sceneSince_ > kSceneWait) stop("the gameplay scene has no GamePlayScript on TimerBg");
    return;
  }
  if (!acted_) {
    // Once the level's first frame has run its set-up.
    if (engine_.time().frameCount() < sceneFrame_ + 2) return;
    acted_ = true;
    LevelResult r;
    r.level = PlayerPrefs::GetInt(keys::kLevelConditions);
    const auto* row = game::gameplay::levelRow(r.level);
    r.limit = script->Count;
    r.legs = row ? static_cast<int>(stages::levelArrivals(r.level).size()) : 0;
    results_.push_back(r);
    playing_ = true;
    lastCounter_ = 0;
    endedAt_ = -1;
    if (!row) {
      std::fprintf(stderr, "relayhaul: autoplay: level %d has no set-up\n", r.level);
      finishLevel("no such level");
    }
  }
  if (playing_) {
    LevelResult& r = results_.back();
    const char* vehicle = pilot_->road() && pilot_->road()->vehicle == "car" ? "car" : "truck";
    if (gm.Counter != lastCounter_) {
      char line[160];
      std::snprintf(line, sizeof line, "level %d  leg %d/%d  %-5s  arrived, %6.1f s left\n", r.level,
                    lastCounter_ + 1, r.legs, vehicle, script->Count);
      progress_ << line << std::flush;
      lastCounter_ = gm.Counter;
      r.legsDone = gm.Counter;
    }
    if (gm.win) finishLevel("completed");
    else if (gm.timeover) finishLevel("time over");
    else if (gm.gameover) finishLevel("game over");
    else if (now() - sceneSince_ > r.limit + kStallMargin) finishLevel("stalled");
  }
  if (playing_) {
    pilot_->update(engine_);
    return;
  }
  // The run is over: leave the panel a moment, then on to the next level.
  pilot_->update(engine_);  // holds the brake
  if (now() - endedAt_ < kAfterRun) return;
  if (onlyStored_ || results_.back().outcome != "completed" ||
      results_.back().level >= LevelsScript::kLevels) {
    done_ = true;
    return;
  }
  script->btnNextLevel();
  endedAt_ = 1e30;  // once
}

void Autoplay::printSummary(std::ostream& out) const {
  out << "level  outcome      legs   time used  limit\n";
  float total = 0;
  for (const auto& r : results_) {
    char line[160];
    std::snprintf(line, sizeof line, "%5d  %-11s  %d/%d  %8.1f s  %4.0f s\n", r.level, r.outcome.c_str(),
                  r.legsDone, r.legs, r.used, r.limit);
    out << line;
    total += r.used;
  }
  char line[96];
  std::snprintf(line, sizeof line, "all    %-11s  %zu levels %6.1f s of countdown\n",
                exitCode() == 0 ? "completed" : "FAILED", results_.size(), total);
  out << line;
  // A failure says why, as far as the game said it.
  if (exitCode() != 0) {
    std::string why = !stopped_.empty() ? stopped_ : results_.empty() ? "no level was started" : "";
    if (!lastError_.empty()) why += (why.empty() ? "" : "; ") + std::string("the last error: ") + lastError_;
    if (!why.empty()) out << "autoplay: " << why << "\n";
  }
  out << std::flush;
}

}  // namespace app

#include "app/session/session.h"

namespace app {

int playHeadless(SessionOptions options, std::ostream& out) {
  Session session(options);
  // Nobody watches the adverts: they close by themselves.
  session.command("ads autoclose 1");
  Autoplay play(session.engine(), out);
  while (!play.done() && !session.ended()) {
    play.step();
    session.frames(1);
  }
  play.printSummary(out);
  return play.exitCode();
}

int playInWindow(Session& session, WindowLoop& window, std::ostream& out) {
  session.command("ads autoclose 1");
  Autoplay play(session.engine(), out);
  // At step 1 of every frame, as the headless loop steps it before each frame.
  session.engine().addFrameService([&play, &session] {
    if (!play.done()) play.step();
    else session.engine().platform().quit();
  });
  window.play(session);
  play.printSummary(out);
  return play.exitCode();
}

}  // namespace app
