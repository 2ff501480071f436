#pragma once

#include <string>

// The best time left on the countdown when a level was won, one store key a level
// beside the game's others ("BestTimeLeft1" .. "BestTimeLeft8", float seconds; 0:
// never won), and the stars the level card shows for it.
namespace best_times {

inline constexpr const char* kKeyPrefix = "BestTimeLeft";

std::string key(int level);
// Seconds, 0 when the level was never won.
float timeLeft(int level);
// Keeps `seconds` when it beats the stored best; returns whether it did.
bool record(int level, float seconds);

// 1-3 stars by the share of the countdown left at the finish (a win is worth one);
// 0 for no win.
int stars(float timeLeft, float timeLimit);

}  // namespace best_times
