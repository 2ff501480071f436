#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// How the game writes every file it makes (screenshots, the map, the icon, the
// settings, recordings): never through a link someone planted, never over a device,
// a folder or a pipe, and never half a file where a whole one was.

// Replaces `file` with `bytes`, whole or not at all: the bytes go to a new file with
// a name made here in the same folder (created exclusively, never through a link),
// are synced to disk, and that file is renamed over `file` only when `file` is absent
// or a regular file; the folder is synced after. `mode` is the new file's
// permissions (before the umask). Returns false with the reason in `error` (naming
// the file), leaving `file` as it was.
[[nodiscard]] bool replaceFile(const std::filesystem::path& file, std::string_view bytes,
                               std::string& error, unsigned mode = 0644);

// Creates `dir` and any missing parents; `dir` itself is made 0700 (the player's
// alone). An existing folder is kept as it is. Returns false with the reason when
// `dir` cannot be made or is there but is not a folder.
[[nodiscard]] bool makePrivateFolder(const std::filesystem::path& dir, std::string& error);

// A file that did not exist before, written a whole piece at a time: a recording.
// After a write that fails (a full disk), the file is cut back to the end of the
// last piece written whole, so what it holds stays usable, and every later append
// is refused. Move-only; the file is synced and closed when it goes.
class NewFile {
 public:
  NewFile() = default;
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Creates `file` (O_EXCL, O_NOFOLLOW): an existing file, link, folder or device
  // there is refused with the reason in `error`.
  [[nodiscard]] bool create(const std::filesystem::path& file, std::string& error,
                            unsigned mode = 0644);
  // Writes all of `bytes` or, failing, none of them (see above).
  [[nodiscard]] bool append(std::string_view bytes);
  // Flushes the file to disk.
  [[nodiscard]] bool sync();

  bool isOpen() const { return fd_ >= 0; }
  // A write or sync has failed; `error()` says which and why.
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  uint64_t size() const { return size_; }  // bytes written whole

 private:
  void close();
  int fd_ = -1;
  bool failed_ = false;
  uint64_t size_ = 0;
  std::string path_, error_;
};

}  // namespace engine
