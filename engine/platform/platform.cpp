#include "engine/platform/platform.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <system_error>
#include <thread>

extern char** environ;

namespace engine {

void Input::keyDown(const std::string& name) {
  if (held_.insert(name).second) pressed_.insert(name);
}

void Input::keyUp(const std::string& name) { held_.erase(name); }

void Input::touch(int fingerId, Vec2 position, TouchPhase phase) {
  for (auto& t : touches_)
    if (t.fingerId == fingerId) {
      t.position = position;
      t.phase = phase;
      return;
    }
  touches_.push_back(Touch{fingerId, position, phase});
}

void Input::mouseDown(Vec2 p) {
  mouse_ = p;
  if (!mouseHeld_) mouseDown_ = true;
  mouseHeld_ = true;
}

void Input::mouseUp(Vec2 p) {
  mouse_ = p;
  if (mouseHeld_) mouseUp_ = true;
  mouseHeld_ = false;
}

void Input::endFrame() {
  pressed_.clear();
  mouseDown_ = mouseUp_ = false;
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
  for (auto& t : touches_) t.phase = TouchPhase::Stationary;
}

Reachability Platform::detectReachability() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return Reachability::NotReachable;
  bool up = false;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if (a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) &&
        !(a->ifa_flags & IFF_LOOPBACK))
      up = true;
  freeifaddrs(list);
  return up ? Reachability::LocalArea : Reachability::NotReachable;
}

bool Platform::isOpenableUrl(std::string_view url) {
  // The links the game has: web pages, its own pages shipped as files, and the store.
  static constexpr std::string_view kSchemes[] = {"http", "https", "file", "market"};
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(std::begin(kSchemes), std::end(kSchemes), scheme) != std::end(kSchemes);
}

void Platform::openURL(const std::string& url) {
  if (!isOpenableUrl(url)) {
    // Never handed to the opener: it could read as one of its options, or start
    // whatever program claims the scheme.
    emit("open_url_refused", url);
    return;
  }
  openedUrls_.push_back(url);
  emit("open_url", url);
  if (!launchUrls_) return;
  // The URL is one argument of the opener, never shell text.
  const char* argv[] = {opener_.c_str(), url.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, opener_.c_str(), nullptr, nullptr, const_cast<char* const*>(argv),
                   environ) != 0)
    return;
  // The opener may run as long as the browser it starts: it is reaped whenever it
  // exits, without holding up a frame, so no zombie stays behind.
  ++*openersRunning_;
  try {
    std::thread([pid, running = openersRunning_] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      --*running;
    }).detach();
  } catch (const std::system_error&) {  // no thread to spare: reap it if it is done
    if (waitpid(pid, nullptr, WNOHANG) == pid) --*openersRunning_;
  }
}

void Platform::quit() {
  if (!quit_) emit("quit", "");
  quit_ = true;
}

}  // namespace engine
