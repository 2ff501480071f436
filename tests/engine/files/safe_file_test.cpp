// How every file the game writes is written: whole or not at all, never through a
// planted link, never over anything but a regular file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/files/read_file.h"
#include "engine/files/safe_file.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for each test, so tests running side by side cannot meet. Clean-up removes
// planted links themselves and does not follow them.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // An array rather than a pointer to a literal, because `mkdtemp` writes the chosen name over
    // the Xs.
    char pattern[] = "/tmp/relayhaul_files_XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// Follows links, and gives an empty string for a file that cannot be opened.
std::string contents(const fs::path& p) {
  std::stringstream s;
  s << std::ifstream(p).rdbuf();
  return s.str();
}

// Counts hidden names too, so a leftover temporary file shows whatever it is called.
size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplaceFile, WritesANewFileAndReplacesARegularOne) {
  TempFolder dir;
  const fs::path file = dir.path / "shot.png";
  std::string error;
  ASSERT_TRUE(engine::replaceFile(file, "first", error)) << error;
  EXPECT_EQ(contents(file), "first");
  ASSERT_TRUE(engine::replaceFile(file, "second", error)) << error;
  EXPECT_EQ(contents(file), "second");
  EXPECT_EQ(entries(dir.path), 1u) << "no temporary file left behind";
}

// What a planted name or a special file at the target does: refused, the thing there
// untouched, nothing left behind.
TEST(ReplaceFile, ATargetThatIsNotARegularFileIsRefusedAndLeftAlone) {
  TempFolder dir;
  const fs::path victim = dir.path / "victim.txt";
  std::ofstream(victim) << "precious";
  struct Case {
    const char* name;
    // A plain function pointer, which lambdas convert to only without captures; that is why the
    // victim is passed in.
    void (*plant)(const fs::path& at, const fs::path& victim);
    const char* says;
  };
  const Case cases[] = {
      {"link to a file", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); },
       "symbolic link"},
      {"dangling link",
       [](const fs::path& at, const fs::path& v) { fs::create_symlink(v.string() + ".none", at); },
       "symbolic link"},
      {"link to a device", [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/null", at); },
       "symbolic link"},
      {"folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, "folder"},
      {"pipe", [](const fs::path& at, const fs::path&) { ::mkfifo(at.c_str(), 0600); }, "device, pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = dir.path / "target";
    c.plant(at, victim);
    // `symlink_status` looks at the link itself. `status` would follow it and report the victim's
    // type, hiding a link that had been replaced by a file.
    const fs::file_type before = fs::symlink_status(at).type();
    std::string error;
    EXPECT_FALSE(engine::replaceFile(at, "overwritten", error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(at.string()), std::string::npos) << error;
    EXPECT_EQ(fs::symlink_status(at).type(), before) << "the target is as it was";
    EXPECT_EQ(contents(victim), "precious");
    // The two are the victim and the target. A leftover temporary file would be a third, and so
    // would a file made at the dangling link's end, which lies in this same folder.
    EXPECT_EQ(entries(dir.path), 2u) << "nothing left behind";
    // The next case plants its own thing under the same name.
    fs::remove_all(at);
  }
  std::string error;
  // A missing parent folder is an error that names it.
  EXPECT_FALSE(engine::replaceFile(dir.path / "no_such_folder" / "f.png", "x", error));
  EXPECT_NE(error.find("no_such_folder"), std::string::npos) << error;
  EXPECT_FALSE(engine::replaceFile("", "x", error));
  EXPECT_FALSE(engine::replaceFile(dir.path / "", "x", error)) << "a folder's name is no file name";
}

// The old way wrote FILE.part: a link planted there had its target overwritten.
TEST(ReplaceFile, ALinkPlantedAtTheOldTemporaryNameIsNotFollowed) {
  TempFolder dir;
  const fs::path victim = dir.path / "victim.txt";
  std::ofstream(victim) << "precious";
  // Links wait at names a temporary file could easily be given. The write must still succeed, so
  // it can neither go through them nor give up because of them.
  for (const char* planted : {"shot.png.part", "shot.png.tmp", ".shot.png.part"})
    fs::create_symlink(victim, dir.path / planted);
  std::string error;
  ASSERT_TRUE(engine::replaceFile(dir.path / "shot.png", "picture", error)) << error;
  EXPECT_EQ(contents(victim), "precious");
  EXPECT_EQ(contents(dir.path / "shot.png"), "picture");
}

TEST(NewFile, IsCreatedNewAndNeverOverAnythingThere) {
  TempFolder dir;
  const fs::path victim = dir.path / "victim.txt";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, dir.path / "link.txt");
  // A check that follows links finds nothing here and would take the name for free; creating the
  // file would then make `none` at the far end.
  fs::create_symlink(dir.path / "none", dir.path / "dangling.txt");
  fs::create_directory(dir.path / "folder");
  struct Case {
    fs::path at;
    const char* says;
  } cases[] = {
      {victim, "already exists"},
      {dir.path / "link.txt", "symbolic link"},
      {dir.path / "dangling.txt", "symbolic link"},
      {dir.path / "folder", "folder"},
      {"/dev/null", "device"},
      {dir.path / "no_such" / "rec.txt", "cannot create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.string());
    // A new object for each case, so no refusal can come from the state an earlier one left
    // behind.
    engine::NewFile f;
    std::string error;
    EXPECT_FALSE(f.create(c.at, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  EXPECT_EQ(contents(victim), "precious");
  EXPECT_FALSE(fs::exists(dir.path / "none")) << "no file made at the dangling link's end";

  engine::NewFile f;
  std::string error;
  ASSERT_TRUE(f.create(dir.path / "rec.txt", error)) << error;
  EXPECT_TRUE(f.append("frames 3\n"));
  EXPECT_TRUE(f.append("quit\n"));
  EXPECT_TRUE(f.sync());
  // 9 bytes for "frames 3" and its newline, 5 for "quit" and its newline. The contents are read
  // while `f` is still open, so they must have left any buffer of its own by then.
  EXPECT_EQ(f.size(), 14u);
  EXPECT_EQ(contents(dir.path / "rec.txt"), "frames 3\nquit\n");
}

// On a full disk a write fails part-way: the file keeps its whole pieces only and
// takes no more.
TEST(NewFile, AFailedWriteLeavesTheFileEndingOnItsLastWholePiece) {
  TempFolder dir;
  engine::NewFile f;
  std::string error;
  ASSERT_TRUE(f.create(dir.path / "rec.txt", error)) << error;
  ASSERT_TRUE(f.append("frames 1\n"));
  // A file size limit below the next piece: the write stops part-way, as at a full disk.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit is lowered; the hard one stays, so the old value can be put back.
  struct rlimit low = old;
  // The first piece takes 9 bytes and the next is 14, so it would end at 23. With the limit at 12
  // only its first 3 bytes fit.
  low.rlim_cur = 12;
  ::signal(SIGXFSZ, SIG_IGN);
  // The limit holds for the whole process, and passing it raises SIGXFSZ, which by default ends
  // the program. With the signal ignored the write returns an error instead.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  // The result is kept and checked later, so the limit is lifted before the test framework may
  // have to write anything.
  const bool wrote = f.append("key left down\n");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(wrote);
  EXPECT_TRUE(f.failed());
  EXPECT_NE(f.error().find("a write failed"), std::string::npos) << f.error();
  EXPECT_FALSE(f.append("quit\n")) << "nothing after a failed piece";
  // The 3 bytes that did fit have been cut off again, which leaves the first piece whole.
  EXPECT_EQ(contents(dir.path / "rec.txt"), "frames 1\n");
}

TEST(PrivateFolder, IsMadeForThePlayerAlone) {
  TempFolder dir;
  // Neither level exists yet, so the parent has to be made as well.
  const fs::path folder = dir.path / "config" / "relayhaul";
  std::string error;
  ASSERT_TRUE(engine::makePrivateFolder(folder, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the bits for the file type and leaves the permissions: everything for the
  // owner, nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(engine::makePrivateFolder(folder, error)) << "an existing folder is kept";
  std::ofstream(dir.path / "file") << "x";
  EXPECT_FALSE(engine::makePrivateFolder(dir.path / "file", error));
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

// The limit is inclusive: 10 bytes pass a limit of 10, and a limit of 9 refuses the file rather
// than cutting it short. A missing file has its own status, apart from a refusal. The pipe has no
// writer, so an ordinary blocking open for reading would hang the test.
TEST(ReadRegularFile, ReadsAFileWithinItsLimitAndRefusesTheRest) {
  TempFolder dir;
  std::ofstream(dir.path / "small") << "0123456789";
  ::mkfifo((dir.path / "pipe").c_str(), 0600);
  fs::create_directory(dir.path / "folder");
  fs::create_symlink(dir.path / "small", dir.path / "link");
  struct Case {
    const char* name;
    size_t limit;
    engine::ReadStatus status;
    const char* says;  // for a refusal
  } cases[] = {
      {"small", 10, engine::ReadStatus::Read, ""},
      {"link", 10, engine::ReadStatus::Read, ""},  // a link to a file is read
      {"small", 9, engine::ReadStatus::Refused, "limit of 9 bytes"},
      {"pipe", 10, engine::ReadStatus::Refused, "pipe"},
      {"folder", 10, engine::ReadStatus::Refused, "folder"},
      {"none", 10, engine::ReadStatus::Missing, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes, error;
    EXPECT_EQ(engine::readRegularFile(dir.path / c.name, c.limit, bytes, error), c.status);
    if (c.status == engine::ReadStatus::Read) EXPECT_EQ(bytes, "0123456789");
    else EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // Units go by 1024: 16 shifted by 20 bits is 16 times 1024 times 1024.
  EXPECT_EQ(engine::byteCount(16u << 20), "16 MB");
  EXPECT_EQ(engine::byteCount(64u << 10), "64 KB");
}

}  // namespace
