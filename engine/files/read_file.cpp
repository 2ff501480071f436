/*
 * Reads a whole regular file into memory under a size limit and words such limits for messages.
 * The file is opened first, and its kind and size are then asked of the open descriptor, so the
 * checks and the reads concern the same file even if the name changes meanwhile.
 */
#include "engine/files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

std::string byteCount(size_t bytes) {
  // A larger unit is used only when it divides exactly: 2048 is "2 KB", but 1536 stays "1536
  // bytes".
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

ReadStatus readRegularFile(const std::filesystem::path& file, size_t maxBytes, std::string& bytes,
                           std::string& error) {
  bytes.clear();
  // Non-blocking, so a pipe planted under the name is seen for what it is rather than
  // waited on.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because building the message may itself change errno.
    const int err = errno;
    error = file.string() + ": cannot be read (" + std::strerror(err) + ")";
    return err == ENOENT ? ReadStatus::Missing : ReadStatus::Refused;
  }
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = file.string() + ": cannot be read (" + std::strerror(errno) + ")";
    return ReadStatus::Refused;
  }
  if (!S_ISREG(st.st_mode)) {
    error = file.string() + (S_ISDIR(st.st_mode) ? " is a folder" : " is a device, pipe or socket") +
            ", not a file";
    return ReadStatus::Refused;
  }
  auto tooLarge = [&] {
    error = file.string() + ": larger than the limit of " + byteCount(maxBytes);
    return ReadStatus::Refused;
  };
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return tooLarge();
  // The size it has now, in as few reads as it takes; then on while it grows, never
  // past the limit.
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  char chunk[4096];
  for (;;) {
    // Reads first fill the size found by fstat. After that they go to the small buffer, where a
    // result of 0 confirms the end and anything else means the file has grown.
    const bool intoFile = got < bytes.size();
    char* at = intoFile ? bytes.data() + got : chunk;
    const size_t room = intoFile ? bytes.size() - got : sizeof chunk;
    ssize_t n = ::read(fd, at, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = file.string() + ": cannot be read to its end (" + std::strerror(errno) + ")";
      bytes.clear();
      return ReadStatus::Refused;
    }
    if (n == 0) break;
    if (!intoFile) {
      // Checked before appending, so bytes never grows past the limit.
      if (got + static_cast<size_t>(n) > maxBytes) {
        bytes.clear();
        return tooLarge();
      }
      bytes.append(chunk, static_cast<size_t>(n));
    }
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);  // it may have shrunk meanwhile
  return ReadStatus::Read;
}

}  // namespace engine
