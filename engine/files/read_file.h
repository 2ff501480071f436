#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace engine {

enum class ReadStatus { Read, Missing, Refused };

// Reads the whole of `file` into `bytes` when it is a regular file (a link to one is
// followed) of at most `maxBytes` bytes. A folder, pipe or device is refused without
// waiting on it, and so is a file over the limit, before anything is allocated for
// it. Missing: there is no such file (`error` says so too). Refused: `error` names
// the file and the reason, the limit included.
[[nodiscard]] ReadStatus readRegularFile(const std::filesystem::path& file, size_t maxBytes,
                                         std::string& bytes, std::string& error);

// "12 MB", "64 KB", "300 bytes": a limit as a message shows it.
std::string byteCount(size_t bytes);

}  // namespace engine
