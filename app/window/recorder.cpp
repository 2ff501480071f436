#include "app/window/recorder.h"

#include <cstdio>
#include <variant>

#include "engine/store/store.h"

namespace app {

Recorder::Recorder(const std::filesystem::path& file, const std::string& replayArgs)
    : out_(file, std::ios::trunc) {
  out_ << "# Relay Haul recording; replay: relayhaul --headless " << replayArgs << " --script "
       << file.filename().string() << "\n";
  out_.flush();
}

Recorder::~Recorder() { out_.flush(); }

void Recorder::prefs(const engine::Store& store) {
  for (const auto& e : store.entries()) {
    char value[64];
    if (const int32_t* i = std::get_if<int32_t>(&e.value)) {
      std::snprintf(value, sizeof value, "int %d", *i);
    } else {
      std::snprintf(value, sizeof value, "float %.9g",
                    static_cast<double>(std::get<float>(e.value)));
    }
    out_ << "prefs set " << e.key << " " << value << "\n";
  }
  out_.flush();
}

void Recorder::framesUpTo(uint64_t frame) {
  if (frame > written_) out_ << "frames " << (frame - written_) << "\n";
  written_ = std::max(written_, frame);
}

void Recorder::line(const std::string& command, uint64_t frame) {
  if (finished_) return;
  framesUpTo(frame);
  out_ << command << "\n";
}

void Recorder::finish(uint64_t frame) {
  if (finished_) return;
  framesUpTo(frame);
  finished_ = true;
  out_.flush();
}

}  // namespace app
