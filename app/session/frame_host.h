#pragma once

#include <filesystem>
#include <string>

namespace app {

class Session;

// A front end that wraps every frame of a session (the window loop): it feeds input
// before the frame and draws after it, and can read back what it drew.
class FrameHost {
 public:
  virtual ~FrameHost() = default;
  virtual void beforeFrame(Session& session) = 0;
  virtual void afterFrame(Session& session) = 0;
  // Writes a PNG of the frame just drawn; false with the reason in `error`.
  virtual bool screenshot(const std::filesystem::path& file, std::string& error) = 0;
  // A controller's highlight on the screens: moved (dx, dy: right and down positive)
  // or, with both 0, pressed. False with the reason when there are no screens.
  virtual bool focus(int dx, int dy, std::string& error) = 0;
};

}  // namespace app
