#pragma once

#include <string_view>

// Store keys. Game code reads and writes stored values one way:
// engine::PlayerPrefs::GetInt(keys::...) / SetInt; _PlayerPrefs keeps the designed
// accessor table (and its tests) for the keys that have accessors.
namespace keys {

inline constexpr std::string_view kLevel = "Level";
inline constexpr std::string_view kLevelConditions = "levelConditions";
inline constexpr std::string_view kPolicy = "Policy";
inline constexpr std::string_view kConsentSet = "ConsentSet";

}  // namespace keys
