#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

struct ProcessRun {
  int exitCode;
  std::string out, err;
};

// Runs a command line (environment first) through the shell, with `script` on its
// standard input; the script and the error output pass through files in `dir`.
inline ProcessRun runCommand(const std::string& line, const std::filesystem::path& dir,
                             const std::string& script) {
  std::ofstream(dir / "script.txt") << script;
  std::string cmd =
      line + " < " + (dir / "script.txt").string() + " 2> " + (dir / "err.txt").string();
  ProcessRun r{};
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream err;
  err << std::ifstream(dir / "err.txt").rdbuf();
  r.err = err.str();
  return r;
}

}  // namespace testing_support
