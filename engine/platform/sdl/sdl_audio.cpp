#include "engine/platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/log/log.h"

namespace engine {
namespace {

// The kernel lists no sound card (or has no ALSA at all).
bool noSoundCards() {
  std::ifstream cards("/proc/asound/cards");
  if (!cards) return true;
  std::stringstream text;
  text << cards.rdbuf();
  return text.str().find("no soundcards") != std::string::npos;
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(Log& log) {
  // ALSA with no card prints a page of complaints before it fails: with no card, ask
  // only the sound servers (which may still reach one), so no device stays one line.
  const char* asked = std::getenv("SDL_AUDIODRIVER");
  if (!(asked && *asked) && noSoundCards())
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio,jack");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log.info(std::string("sound: no audio (") + SDL_GetError() + "); playing silently");
    return nullptr;
  }
  std::unique_ptr<SdlAudio> a(new SdlAudio(log));
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;  // about 21 ms a pull
  want.callback = &SdlAudio::pull;
  want.userdata = a.get();
  // SDL converts to what the device wants; the mixer always sees 48 kHz stereo floats.
  a->mixer_ = std::make_unique<Mixer>(want.freq);
  a->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (a->device_ == 0) {
    log.info(std::string("sound: no audio device (") + SDL_GetError() + "); playing silently");
    a->mixer_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(a->device_, 0);
  return a;
}

SdlAudio::~SdlAudio() {
  if (device_) SDL_CloseAudioDevice(device_);
  if (mixer_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::pull(void* self, unsigned char* stream, int bytes) noexcept {
  auto* a = static_cast<SdlAudio*>(self);
  try {
    a->mixer_->render(reinterpret_cast<float*>(stream),
                      bytes / static_cast<int>(2 * sizeof(float)));
  } catch (...) {
    // No log from this thread: the game's thread says so at its next frame.
    std::memset(stream, 0, static_cast<size_t>(bytes));
    a->faults_.fetch_add(1, std::memory_order_relaxed);
  }
}

void SdlAudio::reportFaults() {
  const int faults = faults_.load(std::memory_order_relaxed);
  if (faults == 0 || faultLogged_) return;
  faultLogged_ = true;
  log_.error("sound: mixing failed on the audio thread (" + std::to_string(faults) +
             " time(s)); those moments played silence");
}

}  // namespace engine
