/*
 * Writes files so that a failure leaves either the old content or a known state behind.
 * replaceFile() writes a temporary file beside the target and renames it over; NewFile creates a
 * file that must not exist yet and appends to it piece by piece. Both use writeAll() for the bytes
 * and refusedTarget() to tell what occupies a name. Errors come back as text, and the helpers pass
 * errno values up to be worded there.
 */
#include "engine/files/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string why(int err) { return std::strerror(err); }

// What is at `file` now, when it is something the game must not write over or
// through; empty when it is absent or a regular file.
std::string refusedTarget(const fs::path& file) {
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report the file behind.
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return file.string() + ": cannot be looked at (" + why(errno) + ")";
  }
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode))
    return file.string() + " is a symbolic link; the game writes only plain files, never through a link";
  if (S_ISDIR(st.st_mode)) return file.string() + " is a folder, not a file";
  return file.string() + " is a device, pipe or socket, not a file";
}

// Writes all of `bytes` to `fd`, through short writes and interruptions.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no error would repeat forever, so it is turned into an I/O error.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int syncFolder(const fs::path& dir) {
  // A bare file name has an empty parent path, which stands for the current folder.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot sync a folder; the rename itself has still happened.
  return err == EINVAL ? 0 : err;
}

// A name no one else could have guessed a moment ago, beside `file`.
fs::path temporaryBeside(const fs::path& file) {
  // The counter tells apart two calls in one process that read the same clock value; the process
  // number does so between processes.
  static std::atomic<unsigned> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  char tail[64];
  std::snprintf(tail, sizeof tail, ".%ld-%u-%llx.part", static_cast<long>(::getpid()), counter++,
                static_cast<unsigned long long>(ticks));
  // It must be in the target's own folder, since rename cannot move a file across file systems.
  return file.parent_path() / ("." + file.filename().string() + tail);
}

}  // namespace

bool replaceFile(const fs::path& file, std::string_view bytes, std::string& error, unsigned mode) {
  if (file.empty() || file.filename().empty()) {
    error = "no file name given";
    return false;
  }
  if (std::string refused = refusedTarget(file); !refused.empty()) {
    error = refused;
    return false;
  }
  fs::path temp;
  int fd = -1;
  // O_EXCL makes an existing name fail with EEXIST, and only that is worth another name; any other
  // error ends the loop at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temporaryBeside(file);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = "cannot write " + file.string() + " (" + why(errno) + ")";
    return false;
  }
  int err = writeAll(fd, bytes);
  // The content must reach the disk before the rename, or after a crash the name could stand for a
  // file without its bytes.
  if (!err && ::fsync(fd) != 0) err = errno;
  // Closed in any case; its error counts only when no earlier one is held.
  if (::close(fd) != 0 && !err) err = errno;
  // Looked at again just before the rename: what was planted meanwhile is refused too.
  std::string refused = err ? std::string() : refusedTarget(file);
  if (!err && refused.empty() && ::rename(temp.c_str(), file.c_str()) != 0) err = errno;
  // Up to here the target is untouched, so removing the temporary file restores the state before
  // the call.
  if (err || !refused.empty()) {
    ::unlink(temp.c_str());
    error = refused.empty() ? "cannot write " + file.string() + " (" + why(err) + ")" : refused;
    return false;
  }
  // False here does not mean the old content is back: the rename has already put the new one in
  // place.
  if (int e = syncFolder(file.parent_path())) {
    error = file.string() + " was written but its folder could not be synced (" + why(e) + ")";
    return false;
  }
  return true;
}

bool makePrivateFolder(const fs::path& dir, std::string& error) {
  std::error_code ec;
  // symlink_status does not follow links, so a link that leads nowhere counts as existing and is
  // then refused below as not being a folder.
  if (!fs::exists(fs::symlink_status(dir, ec))) {
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    // Only the last folder gets mode 0700; missing parents are made with the default permissions.
    // EEXIST is accepted because another process may have made it since the test.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create the folder " + dir.string() + " (" + why(errno) + ")";
      return false;
    }
  }
  if (!fs::is_directory(dir, ec)) {
    error = dir.string() + " is not a folder";
    return false;
  }
  return true;
}

// The assignment closes this object's own file first, so fd_ must already have a negative initial
// value.
NewFile::NewFile(NewFile&& other) noexcept { *this = std::move(other); }

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    failed_ = other.failed_;
    size_ = other.size_;
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    // Leaves one owner of the descriptor; otherwise both destructors would close it.
    other.fd_ = -1;
  }
  return *this;
}

NewFile::~NewFile() { close(); }

void NewFile::close() {
  if (fd_ < 0) return;
  ::fsync(fd_);
  ::close(fd_);
  fd_ = -1;
}

// Closes a file still open and clears the earlier failure, so one object can be used for several
// files in turn.
bool NewFile::create(const fs::path& file, std::string& error, unsigned mode) {
  close();
  failed_ = false;
  size_ = 0;
  error_.clear();
  if (file.empty() || file.filename().empty()) {
    error = "no file name given";
    return false;
  }
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               static_cast<mode_t>(mode));
  if (fd_ < 0) {
    // Kept before refusedTarget() runs, whose own calls can overwrite errno.
    const int err = errno;
    std::string refused = refusedTarget(file);
    if (err == EEXIST && refused.empty())
      error = file.string() + " already exists; choose a new name or remove it first";
    else
      error = refused.empty() ? "cannot create " + file.string() + " (" + why(err) + ")" : refused;
    return false;
  }
  path_ = file.string();
  // The new file appears in its folder for good.
  syncFolder(file.parent_path());
  return true;
}

bool NewFile::append(std::string_view bytes) {
  // A failure sticks: after it append() and sync() refuse until create() starts a new file.
  if (fd_ < 0 || failed_) return false;
  if (int err = writeAll(fd_, bytes)) {
    failed_ = true;
    error_ = path_ + ": a write failed (" + why(err) + ")";
    // Cut back what got through of this piece, so the file ends on a whole one.
    if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0 ||
        ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0)
      error_ += "; it could not be cut back to its last whole piece either";
    return false;
  }
  // Counts whole pieces only, which makes it the length to cut back to. With 100 bytes written and
  // a piece of 50 failing after 20, the file returns to 100.
  size_ += bytes.size();
  return true;
}

bool NewFile::sync() {
  if (fd_ < 0 || failed_) return false;
  if (::fsync(fd_) != 0) {
    failed_ = true;
    error_ = path_ + ": cannot be synced to disk (" + why(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace engine
