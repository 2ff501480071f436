/*
 * Hands each line to the sinks in the order they were added, before write() returns.
 */
#include "engine/log/log.h"

#include <cstdio>
#include <algorithm>

namespace engine {

void Log::write(LogLevel level, std::string_view text) {
  for (auto& [token, sink] : sinks_) sink(level, text);
}

int Log::addSink(Sink sink) {
  sinks_.emplace_back(nextToken_, std::move(sink));
  // Tokens only count up, so a removed sink's token does not come to mean a later one.
  return nextToken_++;
}

void Log::removeSink(int token) {
  std::erase_if(sinks_, [token](const auto& s) { return s.first == token; });
}

void stderrSink(LogLevel level, std::string_view text) {
  std::fprintf(stderr, "%s %.*s\n", level == LogLevel::Error ? "error:" : "info: ",
               static_cast<int>(text.size()), text.data());
}

}  // namespace engine
