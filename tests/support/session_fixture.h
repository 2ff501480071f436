#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/session/session.h"

namespace testing_support {

// A headless session on the real scene files with an in-memory store and the
// network up, driven the way a player's script would drive it.
inline app::SessionOptions sceneOptions(std::string scene = "0_MainMenu") {
  app::SessionOptions o;
  o.startScene = std::move(scene);
  o.network = engine::Reachability::LocalArea;
  o.keepLines = SIZE_MAX;  // tests read lines()
  return o;
}

// Runs each line as a script command; a bad line fails the test.
inline void run(app::Session& s, std::initializer_list<std::string_view> lines) {
  for (auto line : lines) {
    try {
      s.command(line);
    } catch (const app::ScriptError& e) {
      ADD_FAILURE() << "script line '" << line << "': " << e.what();
    }
  }
}

// The dump of one object ("objects"[0]); null when it does not match.
inline nlohmann::json object(const app::Session& s, std::string_view selector) {
  if (!s.select(selector)) return nullptr;
  return s.dump(selector)["objects"][0];
}

inline nlohmann::json component(const app::Session& s, std::string_view selector,
                                const std::string& type) {
  nlohmann::json o = object(s, selector);
  return o.is_null() ? o : o["components"][type];
}

// Texts of the log lines so far, optionally of one level ("info", "error").
inline std::vector<std::string> logTexts(const app::Session& s, std::string_view level = "") {
  std::vector<std::string> out;
  for (const auto& l : s.linesOf("log"))
    if (level.empty() || l["level"] == level) out.push_back(l["text"]);
  return out;
}

}  // namespace testing_support
