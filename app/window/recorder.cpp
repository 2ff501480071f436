/*
 * Writes a session's input as script lines, each group preceded by the number of frames run since
 * the last one. All text goes through write(), which stops for good at the first failure and
 * reports it.
 */
#include "app/window/recorder.h"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "app/session/input_lines.h"
#include "engine/store/store.h"

namespace app {

Recorder::Recorder(const std::filesystem::path& file, const std::string& replayArgs, Report report)
    : report_(std::move(report)) {
  if (!file_.create(file, error_)) {
    error_ = "cannot record: " + error_;
    return;
  }
  write("# Relay Haul recording; replay: relayhaul --headless " + replayArgs + " --script " +
        file.filename().string() + "\n");
}

void Recorder::write(const std::string& text) {
  if (!ok()) return;
  if (file_.append(text)) {
    // Each call passes one whole line, the header included, so this count is the file's last good
    // line.
    ++lines_;
    return;
  }
  error_ = "the recording is incomplete: " + file_.error() + "; it replays up to its line " +
           std::to_string(lines_) + " (frame " + std::to_string(written_) + ") and records no more";
  if (report_) report_(error_);
}

void Recorder::prefs(const engine::Store& store) {
  for (const auto& e : store.entries()) {
    char value[64];
    if (const int32_t* i = std::get_if<int32_t>(&e.value)) {
      std::snprintf(value, sizeof value, "int %d", *i);
    } else {
      // Nine significant digits bring a float back exactly when it is read.
      std::snprintf(value, sizeof value, "float %.9g",
                    static_cast<double>(std::get<float>(e.value)));
    }
    write("prefs set " + e.key + " " + value + "\n");
  }
}

// With 10 frames covered, a call for frame 25 writes "frames 15"; a second call for 25 writes
// nothing.
void Recorder::framesUpTo(uint64_t frame) {
  if (frame > written_) write("frames " + std::to_string(frame - written_) + "\n");
  written_ = std::max(written_, frame);
}

void Recorder::line(const std::string& command, uint64_t frame) {
  if (finished_) return;
  framesUpTo(frame);
  write(command + "\n");
}

void Recorder::input(const engine::InputFrame& input, uint64_t frame) {
  // Frames without input leave no line of their own; the next `frames` line covers them.
  if (finished_ || input.events.empty()) return;
  framesUpTo(frame);
  for (const engine::InputEvent& e : input.events) write(inputLine(e) + "\n");
}

void Recorder::finish(uint64_t frame) {
  if (finished_) return;
  // Covers the frames after the last input, so the replay runs as long as the session did.
  framesUpTo(frame);
  finished_ = true;
  if (ok() && !file_.sync()) {
    error_ = "the recording is incomplete: " + file_.error();
    if (report_) report_(error_);
  }
}

}  // namespace app
