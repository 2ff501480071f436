// Sound without a device: the mixer follows the game's sources and the driven
// vehicle, and what it renders is measured.
#include "engine/audio/sound_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/engine_sound.h"
#include "engine/log/log.h"
#include "engine/packages/audio_source.h"
#include "support/session_fixture.h"

namespace {

// Frame counts below are written as parts of this rate: `kRate / 10` is a tenth of a second.
constexpr int kRate = 48000;

// Root mean square of `frames` stereo frames rendered now.
float loudness(engine::Mixer& m, int frames) {
  // Two floats a frame, left and right. Rendering also moves the mixer on, so a call whose result
  // is dropped is a way to let sound time pass.
  std::vector<float> buf(static_cast<size_t>(frames) * 2);
  m.render(buf.data(), frames);
  double sum = 0;
  for (float x : buf) sum += static_cast<double>(x) * x;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(buf.size())));
}

// Members are destroyed in reverse order, so the session goes first: its callback uses `sound`,
// which in turn was built on the mixer and the log.
struct Sounding {
  engine::Log log;
  engine::Mixer mixer{kRate};
  engine::SoundSystem sound{mixer, log};
  std::unique_ptr<app::Session> session;

  explicit Sounding(const std::string& scene) {
    session = std::make_unique<app::Session>(testing_support::sceneOptions(scene),
                                             [this](const nlohmann::json& l) {
                                               // Lines without an "event" key fall back to "" and
                                               // are passed over.
                                               if (l.value("event", "") == "sound")
                                                 sound.sourcePlayed(l["object"], l["clip"]);
                                             });
  }
  void run(std::initializer_list<std::string_view> lines) {
    testing_support::run(*session, lines);
    // The sound system looks at the game once, after all the lines have run. A test that changes
    // the engine directly has to call `update` itself before it measures.
    sound.update(session->engine(), session->drivenVehicle());
  }
};

}  // namespace

TEST(SoundSystem, MenuMusicLoopsFallsSilentUnderThePauseAndTheClickIgnoresIt) {
  Sounding s("0_MainMenu");
  s.run({"frames 1"});
  EXPECT_EQ(s.sound.voices(), 1) << "the music plays on awake";
  EXPECT_GT(loudness(s.mixer, kRate), 0.02f);
  // Past the end of the loop it still plays.
  loudness(s.mixer, kRate * 20);
  EXPECT_GT(loudness(s.mixer, kRate / 2), 0.02f);

  s.mixer.setMuted(true);
  EXPECT_LT(loudness(s.mixer, kRate / 10), 1e-6f) << "muted while the window is away";
  s.mixer.setMuted(false);

  s.session->engine().platform().setAudioPaused(true);
  s.sound.update(s.session->engine(), nullptr);
  EXPECT_LT(loudness(s.mixer, kRate / 10), 1e-6f) << "the music obeys the pause";

  s.run({"call ClickSound AudioSource.Play"});
  EXPECT_EQ(s.sound.voices(), 2);
  // Only 20 ms are measured, to catch the click while it sounds. The tenth of a second after it
  // lets the click run out, and the voice is counted as gone after the next `update`.
  EXPECT_GT(loudness(s.mixer, kRate / 50), 0.02f) << "clicks ignore the pause";
  loudness(s.mixer, kRate / 10);
  s.sound.update(s.session->engine(), nullptr);
  EXPECT_EQ(s.sound.voices(), 1) << "a one-shot lets go of its voice when done";

  s.session->engine().platform().setAudioPaused(false);
  s.run({"call BgMusic AudioSource.Stop"});
  EXPECT_EQ(s.sound.voices(), 0);
  EXPECT_LT(loudness(s.mixer, kRate / 10), 1e-6f);
}

TEST(SoundSystem, TheEngineNoteFollowsTheDrivenTruckAndStopsUnderThePause) {
  Sounding s("2_GamePlay");
  s.run({"prefs set levelConditions int 1", "prefs set Level int 1", "frames 1"});
  loudness(s.mixer, kRate / 5);  // settle on the idle note
  const float idle = loudness(s.mixer, kRate / 5);
  EXPECT_GT(idle, 0.01f) << "the engine idles";
  s.run({"drive 1 0 0", "wait 3"});
  // Throws away 0.2 s, so the change from idle to full throttle is not part of the measurement.
  loudness(s.mixer, kRate / 5);
  EXPECT_GT(loudness(s.mixer, kRate / 5), idle * 1.5f) << "louder at full throttle";
  s.run({"wait 1", "call GamePlayScript.btnPause", "frames 1"});
  // Without this check the silence below could have some cause other than the pause.
  ASSERT_TRUE(s.session->engine().platform().audioPaused());
  loudness(s.mixer, kRate / 5);  // the 20 ms fade
  EXPECT_LT(loudness(s.mixer, kRate / 5), 1e-4f);
}

TEST(SoundSystem, AnUnknownClipIsOneErrorAndSilence) {
  Sounding s("0_MainMenu");
  std::vector<std::string> errors;
  // This is the sound system's own log, the one `Sounding` handed to it.
  s.log.addSink([&](engine::LogLevel l, std::string_view t) {
    if (l == engine::LogLevel::Error) errors.emplace_back(t);
  });
  s.run({"spawn Horn", "frames 1"});
  auto& src = s.session->select("Horn")->addComponent<engine::AudioSource>();
  src.clip = "horn_that_is_not";
  // Played twice on purpose: the same missing clip must add up to one error, not one for each
  // play.
  s.run({"call Horn AudioSource.Play", "call Horn AudioSource.Play"});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("horn_that_is_not"), std::string::npos);
}

// The note depends on speed, top speed and throttle. With a top speed of 90 a gear spans 22.5, so
// 22 is the end of first gear and 23.5 the start of second, where the pitch has dropped.
TEST(EngineSoundModel, PitchClimbsThroughEachGearAndThrottleMakesItLouder) {
  engine::EngineSoundModel m;
  const auto idle = m.note(0, 90, 0);
  EXPECT_FLOAT_EQ(idle.hz, m.idleHz);
  EXPECT_FLOAT_EQ(idle.gain, m.idleGain);
  // In first gear (a quarter of top speed), faster is higher.
  EXPECT_LT(m.note(5, 90, 1).hz, m.note(20, 90, 1).hz);
  // A shift drops the pitch.
  EXPECT_GT(m.note(22, 90, 1).hz, m.note(23.5f, 90, 1).hz);
  EXPECT_GT(m.note(40, 90, 1).gain, m.note(40, 90, 0).gain);
  // Far above the top speed of 90 the pitch still stops at the redline.
  EXPECT_LE(m.note(200, 90, 1).hz, m.redlineHz);
  EXPECT_FLOAT_EQ(m.note(-20, 90, -1).hz, m.note(20, 90, 1).hz) << "reversing sounds the same";
}
