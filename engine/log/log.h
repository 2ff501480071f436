#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

// Information and error lines, fanned out to sinks (stderr, a file, a test's capture,
// the JSON lines of a scripted session).
class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  void info(std::string_view text) { write(LogLevel::Info, text); }
  void error(std::string_view text) { write(LogLevel::Error, text); }
  void write(LogLevel level, std::string_view text);

  // Returns a token for removeSink.
  int addSink(Sink sink);
  void removeSink(int token);

 private:
  std::vector<std::pair<int, Sink>> sinks_;
  int nextToken_ = 1;
};

void stderrSink(LogLevel level, std::string_view text);

}  // namespace engine
