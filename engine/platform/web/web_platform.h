#pragma once

#include <string_view>

// What the browser offers the game besides SDL's window, input and sound: the page's
// console, links, reachability, motion sensors and the save folder kept in the
// browser's storage. Only the browser build links this folder; its JavaScript side
// is web_platform.js (functions) and web_pre.js (start-up, before main()).
namespace engine::web {

// One line for the page: mirrored to the console when the page asked (?jsonl=1),
// and handed to the page's listeners.
void print(std::string_view line);
// The command the page sent with `id` has run; `linesJson` is a JSON array of the
// lines it produced.
void commandDone(int id, std::string_view linesJson);

// Opens a link in a new tab (never in the game's own tab).
void openUrl(std::string_view url);
// The browser's view of the network (navigator.onLine).
bool online();

// Motion sensors: listened to from the first call on. Where the browser wants a
// permission, the page asks for it at the next tap.
void startSensors();
// Sideways tilt of the screen in g (-1..1, right side down positive), relative to
// the screen's current orientation; false while no reading has come.
bool sidewaysTilt(float& g);

// After every frame: when the save folder changed, starts writing it to the browser's
// storage (one write at a time; a change during a write starts another after it).
void storageAfterFrame();
// Writes to the browser's storage that have completed (each reported once).
int storageWritesCompleted();
// True when the browser refused its storage: the game plays on with saving off.
bool storageRefused();

// The first frame is on screen: the page takes its loading screen away.
void pageReady();
// The game has ended (quit): the page says so.
void sessionEnded(int exitCode);

}  // namespace engine::web
