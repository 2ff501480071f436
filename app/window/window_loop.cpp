#include "app/window/window_loop.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/controls/controls.h"
#include "app/window/frame_limiter.h"
#include "app/window/icon.h"
#include "app/window/recorder.h"
#include "app/window/screen_places.h"
#include "app/window/settings_keeper.h"
#include "engine/audio/sound_system.h"
#include "engine/log/log.h"
#include "engine/platform/sdl/sdl_audio.h"
#include "engine/platform/sdl/sdl_font.h"
#include "engine/platform/sdl/sdl_input.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/settings/settings.h"
#include "engine/ui/screens.h"

namespace app {

// Plain sky while no renderer draws the world.
constexpr float kSky[3] = {0.53f, 0.71f, 0.90f};
// The longest real step one frame may take (a stall, a debugger), in seconds.
constexpr float kMaxFrameDelta = 0.1f;

struct WindowLoop::Parts {
  // Lines before a session exists go to stderr; attach() sends them to the session.
  engine::Log log;
  int stderrSink = 0, sessionSink = 0;
  std::unique_ptr<SettingsKeeper> settings;
  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::SdlInput> input;
  engine::InputFrame frame;  // this frame's events, reused
  std::unique_ptr<engine::Renderer> renderer;
  std::unique_ptr<engine::SdlAudio> audio;
  std::unique_ptr<engine::SoundSystem> sound;
  std::unique_ptr<Controls> controls;
  std::unique_ptr<Recorder> recorder;
  FrameLimiter limiter;
  std::unique_ptr<engine::FontRasterizer> font;  // null: the screens draw no text
  // The 2D layer of the attached session (made again for each session).
  std::unique_ptr<engine::ui::Screens> screens;
  std::vector<std::string> pending;  // commands made by this frame's events
  bool interactive = false;
  bool recordStarted = false;
};

std::unique_ptr<WindowLoop> WindowLoop::open(const WindowOptions& options, std::string& why) {
  std::unique_ptr<WindowLoop> w(new WindowLoop);
  w->options_ = options;
  w->parts_ = std::make_unique<Parts>();
  Parts& p = *w->parts_;
  p.stderrSink = p.log.addSink(engine::stderrSink);
  p.settings = std::make_unique<SettingsKeeper>(
      engine::SettingsFile::load(
          options.settingsFile.empty() ? engine::defaultSettingsPath() : options.settingsFile, p.log),
      p.log);
  const engine::Settings& s = p.settings->values();
  p.window =
      engine::SdlWindow::open({"Relay Haul", s.windowWidth, s.windowHeight, s.fullscreen}, why);
  if (!p.window) return nullptr;
  p.window->setIcon(makeIcon(64));
  p.input = std::make_unique<engine::SdlInput>();
  p.renderer = engine::createGlRenderer(p.log);
  if (!p.renderer) p.log.info("window: no renderer in this build yet; drawing a plain sky");
  p.font = engine::createSdlFont(p.log);
  p.audio = engine::SdlAudio::open(p.log);
  if (p.audio) p.sound = std::make_unique<engine::SoundSystem>(p.audio->mixer(), p.log);
  p.controls = std::make_unique<Controls>(
      s, p.log, [&p](const std::string& c) { p.pending.push_back(c); }, &engine::SdlInput::keyName);
  p.settings->setTargets(w->settingsTargets());
  if (!options.record.empty()) {
    // Clicks and taps on the screens replay where the screens are laid out alike.
    const std::string screens = " --screens " + std::to_string(p.window->drawableWidth()) + "x" +
                                std::to_string(p.window->drawableHeight());
    // A write that fails is said at once; the exit code says it again at the end.
    p.recorder = std::make_unique<Recorder>(options.record, options.replayArgs + screens,
                                            [&p](const std::string& why) { p.log.error(why); });
  }
  return w;
}

std::string WindowLoop::recordingError() const {
  return parts_->recorder ? parts_->recorder->error() : std::string();
}

WindowLoop::~WindowLoop() {
  detach();
  if (parts_ && parts_->sessionSink) parts_->log.removeSink(parts_->sessionSink);
}

void WindowLoop::observe(const nlohmann::json& line) {
  if (!parts_->sound || line.value("kind", "") != "event" || line.value("event", "") != "sound")
    return;
  parts_->sound->sourcePlayed(line.value("object", ""), line.value("clip", ""));
}

void WindowLoop::detach() {
  Parts& p = *parts_;
  if (session_) {
    session_->setHost(nullptr);
    session_->setDumpExtension(nullptr);
  }
  // Before the session's engine goes: the screens hold its objects.
  p.screens.reset();
  session_ = nullptr;  // its engine is no target any more
  p.settings->setTargets(settingsTargets());
  if (p.sessionSink) p.log.removeSink(p.sessionSink);
  p.sessionSink = 0;
}

void WindowLoop::attach(Session& session) {
  Parts& p = *parts_;
  if (session_) detach();
  session_ = &session;
  session.setHost(this);
  if (p.stderrSink) p.log.removeSink(p.stderrSink);
  p.stderrSink = 0;
  p.sessionSink = p.log.addSink(
      [&session](engine::LogLevel l, std::string_view t) { session.engine().log().write(l, t); });
  p.screens = std::make_unique<engine::ui::Screens>(session.engine(), p.font.get());
  engine::ui::Screens* screens = p.screens.get();
  engine::SdlWindow* window = p.window.get();
  session.setDumpExtension([screens, window, &session](nlohmann::json& d) {
    addScreenPlaces(session.engine(), *screens, window->drawableWidth(), window->drawableHeight(),
                    d);
  });
  p.settings->setTargets(settingsTargets());
}

SettingsKeeper::Targets WindowLoop::settingsTargets() {
  Parts& p = *parts_;
  return {p.window.get(),
          p.audio ? &p.audio->mixer() : nullptr,
          &p.limiter,
          p.controls.get(),
          p.screens ? &p.screens->settings() : nullptr,
          p.renderer.get(),
          session_ ? &session_->engine() : nullptr};
}

engine::ui::Screens* WindowLoop::screens() { return parts_->screens.get(); }

int WindowLoop::controllers() const { return parts_->input->controllers(); }
int WindowLoop::settingsSaves() const { return parts_->settings->saves(); }
int WindowLoop::voices() const { return parts_->sound ? parts_->sound->voices() : 0; }

void WindowLoop::apply(Session& session, const std::string& command) {
  try {
    session.command(command);
  } catch (const ScriptError& e) {
    parts_->log.error("input '" + command + "': " + e.what());
  }
}

void WindowLoop::pumpEvents(Session& session) {
  Parts& p = *parts_;
  // The store as the first frame finds it: a replay starts from the same progress.
  if (p.recorder && !p.recordStarted) {
    p.recorder->prefs(session.engine().store());
    p.recordStarted = true;
  }
  p.frame.clear();
  p.input->poll(*p.window, p.frame);
  if (p.recorder) p.recorder->input(p.frame, session.engine().time().frameCount());
  for (const engine::InputEvent& e : p.frame.events) dispatch(session, e);
  p.controls->flush(session.engine());
  // Applied after the events are read, in the order the player gave them.
  for (const std::string& c : p.pending) apply(session, c);
  p.pending.clear();
}

void WindowLoop::dispatch(Session& session, const engine::InputEvent& e) {
  Parts& p = *parts_;
  switch (e.kind) {
    case engine::InputKind::Focus:
      setAway(!e.down);
      return;
    case engine::InputKind::Resized:
      p.settings->resized(e.x, e.y);
      return;
    default:
      break;
  }
  // A binding on the settings screen waiting for a key takes the next one.
  if (e.kind == engine::InputKind::Key && e.down && p.screens &&
      p.screens->settings().capturing() >= 0 && p.screens->settings().keyPressed(e.name))
    return;
  switch (p.controls->handle(e)) {
    case Controls::Request::Quit:
      session.engine().platform().quit();
      return;
    case Controls::Request::ToggleFullscreen:
      p.settings->toggleFullscreen();
      return;
    case Controls::Request::None:
      return;
  }
}

void WindowLoop::setAway(bool away) {
  Parts& p = *parts_;
  if (away) {
    if (!suspended_) p.controls->releaseAll();
    p.settings->flush();  // the player may not come back
  } else if (suspended_) {
    resumed_ = true;
  }
  suspended_ = away;
  if (p.audio) p.audio->mixer().setMuted(away);
}

bool WindowLoop::focus(int dx, int dy, std::string& error) {
  engine::ui::Screens* screens = parts_ ? parts_->screens.get() : nullptr;
  if (!screens) {
    error = "the window lays out no screens";
    return false;
  }
  screens->focus(dx, dy);
  return true;
}

void WindowLoop::beforeFrame(Session& session) { pumpEvents(session); }

void WindowLoop::draw(Session& session) {
  Parts& p = *parts_;
  int w = p.window->drawableWidth(), h = p.window->drawableHeight();
  if (!p.renderer) {
    p.window->clear(kSky[0], kSky[1], kSky[2]);
    return;
  }
  const float alpha = session.engine().physics().stepFraction();
  if (p.screens) {
    p.screens->draw(w, h);
    p.renderer->drawFrame(session.engine().frameView(w, h, alpha, &p.screens->drawList(),
                                                     &p.screens->textures()));
  } else {
    p.renderer->drawFrame(session.engine().frameView(w, h, alpha));
  }
}

void WindowLoop::afterFrame(Session& session) {
  Parts& p = *parts_;
  if (p.audio) p.audio->reportFaults();
  if (p.sound) p.sound->update(session.engine(), session.drivenVehicle());
  draw(session);
  p.window->swap();
  p.settings->tick(session.engine().time().unscaledDeltaTime());
  if (p.interactive) p.limiter.wait();
}

bool WindowLoop::screenshot(const std::filesystem::path& file, std::string& error) {
  Parts& p = *parts_;
  if (!session_) {
    error = "no session in the window";
    return false;
  }
  // Draw the frame again (nothing has moved since) and read it before any swap.
  draw(*session_);
  engine::Image image;
  bool ok = p.renderer ? p.renderer->readFrame(image) : p.window->readPixels(image);
  if (!ok) {
    error = "nothing was drawn to read back";
    return false;
  }
  return engine::writePng(image, file, &error);
}

bool WindowLoop::step(Session& session) {
  using Clock = std::chrono::steady_clock;
  if (session.ended()) return false;
  if (suspended_) {
    // No frames while away: the game's clock stands still.
    pumpEvents(session);
    return !session.ended();
  }
  const Clock::time_point now = Clock::now();
  float dt = stepping_ ? std::chrono::duration<float>(now - lastStep_).count() : 1.0f / 60.0f;
  dt = std::clamp(dt, 1e-4f, kMaxFrameDelta);
  if (resumed_) dt = 1.0f / 60.0f;  // back from away: one ordinary frame, no leap
  resumed_ = false;
  if (options_.fixedDt) dt = *options_.fixedDt;
  lastStep_ = now;
  stepping_ = true;
  session.frame(dt);
  return !session.ended();
}

int WindowLoop::play(Session& session) {
  // Our own loop paces its frames; a browser's main loop paces those of step().
  parts_->interactive = true;
  while (step(session))
    if (suspended_) parts_->input->wait(100);  // nothing to draw until the player is back
  parts_->interactive = false;
  stepping_ = false;
  finish(session);
  return 0;
}

void WindowLoop::finish(Session& session) {
  parts_->settings->flush();
  if (parts_->recorder) parts_->recorder->finish(session.engine().time().frameCount());
}

}  // namespace app
