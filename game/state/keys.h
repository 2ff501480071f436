#pragma once

#include <string_view>

// Store keys other game code reads directly.
namespace keys {

inline constexpr std::string_view kLevel = "Level";
inline constexpr std::string_view kLevelConditions = "levelConditions";
inline constexpr std::string_view kPolicy = "Policy";
inline constexpr std::string_view kConsentSet = "ConsentSet";

}  // namespace keys
