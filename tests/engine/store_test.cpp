/*
 * Runs the preference store against real files in temporary folders: round trips, reopening,
 * kills, damaged databases, locks, permissions and a second game on the same folder. Most tests
 * prepare a folder, open a Store with a log that captures error lines, and then judge it by its
 * values, the lines it logged and what is on disk. A store holds its folder while it lives, so it
 * has to be destroyed before a test reopens the folder; that is why so many sit in inner blocks,
 * are temporaries or are reset. Some tests go round the store with a raw SQLite connection to hold
 * locks, plant rows or see what was really saved.
 */
#include "engine/store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/log/log.h"

namespace fs = std::filesystem;
using engine::Log;
using engine::LogLevel;
using engine::Store;

namespace {

// Owns a folder of its own for one test and deletes it with its contents. It must be declared
// before the stores that use it, so that they close first.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "relayhaul-store-XXXXXX").string();
    // mkdtemp fills in the X's inside the string's own buffer, so pattern holds the final name
    // afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The sink captures this object's address, so it must stay where it was built for as long as its
// log is in use.
struct CapturedLog {
  CapturedLog() {
    log.addSink([this](LogLevel level, std::string_view text) {
      if (level == LogLevel::Error) errors.emplace_back(text);
    });
  }
  Log log;
  std::vector<std::string> errors;
};

// Gives an empty string for a file that cannot be opened.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Finds databases the store has set aside. A journal moved along with one is skipped, so the count
// is one for each damaged database. The order is whatever the directory gives.
std::vector<fs::path> damagedFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("prefs.sqlite3.damaged-") && !name.ends_with("-journal")) {
      out.push_back(e.path());
    }
  }
  return out;
}

unsigned modeOf(const fs::path& p) {
  struct stat st{};
  // No masked mode can equal this value, so a missing file fails any comparison with an expected
  // mode.
  if (::stat(p.c_str(), &st) != 0) return 0xFFFFFFFFu;
  return st.st_mode & 07777;
}

// A real database spanning many pages, as a long-played profile would be.
std::string validDatabaseBytes() {
  TempDir dir;
  CapturedLog cap;
  {
    auto store = Store::open(dir.path(), cap.log);
    // Keys of 401 or 402 characters make the file grow fast: 40 of them are about 16 KB before the
    // index repeats them. The damage builders below rely on having several 4096-byte pages.
    for (int i = 0; i < 40; ++i) store->setInt(std::to_string(i) + std::string(400, 'k'), i);
  }
  // Read only after the block above has closed the store, when its writes are finished.
  return readBytes(dir.path() / "prefs.sqlite3");
}

// ---------------------------------------------------------------------------
// Behaviour both implementations share.

struct StoreKind {
  const char* name;
  // Takes the folder and log for both kinds; the memory store ignores them.
  std::function<std::unique_ptr<Store>(const fs::path&, Log&)> make;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of StoreKind.
// Failures then show the name instead of raw bytes.
void PrintTo(const StoreKind& k, std::ostream* os) { *os << k.name; }

class StoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  TempDir dir;
  CapturedLog cap;
  // Needs dir and cap, so it is declared after them. Members are destroyed in reverse, so the
  // store closes while its log and folder still exist.
  std::unique_ptr<Store> store = GetParam().make(dir.path(), cap.log);
};

TEST_P(StoreContract, AbsentKeysReadZero) {
  EXPECT_EQ(store->getInt("Coins"), 0);
  EXPECT_EQ(store->getFloat("Volume"), 0.0f);
  EXPECT_FALSE(store->has("Coins"));
  EXPECT_TRUE(store->entries().empty());
}

TEST_P(StoreContract, ValuesRoundTripAndOtherKindReadsZero) {
  store->setInt("Coins", -17);
  store->setFloat("Volume", 0.25f);
  EXPECT_EQ(store->getInt("Coins"), -17);
  EXPECT_EQ(store->getFloat("Volume"), 0.25f);
  // The kinds are not converted into each other: -17 stored as an int reads as 0.0 through
  // getFloat, though has still reports the key.
  EXPECT_EQ(store->getFloat("Coins"), 0.0f);
  EXPECT_EQ(store->getInt("Volume"), 0);
  EXPECT_TRUE(store->has("Coins"));

  // Rewriting with the other kind replaces the kind, too.
  store->setFloat("Coins", 3.5f);
  EXPECT_EQ(store->getInt("Coins"), 0);
  EXPECT_EQ(store->getFloat("Coins"), 3.5f);
}

TEST_P(StoreContract, EntriesAreSortedByKey) {
  store->setInt("b", 2);
  store->setFloat("a", 1.5f);
  store->setInt("c", 3);
  // Rewriting b must change its entry, not add a fourth. Keys go in as b, a, c and come out as a,
  // b, c.
  store->setInt("b", 20);
  auto entries = store->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "a");
  EXPECT_EQ(std::get<float>(entries[0].value), 1.5f);
  EXPECT_EQ(entries[1].key, "b");
  EXPECT_EQ(std::get<int32_t>(entries[1].value), 20);
  EXPECT_EQ(entries[2].key, "c");
}

// Each contract test runs once for each kind. The names become part of the test names, so they
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Stores, StoreContract,
    ::testing::Values(
        StoreKind{"Memory", [](const fs::path&, Log&) { return Store::inMemory(); }},
        StoreKind{"Sqlite", [](const fs::path& d, Log& l) { return Store::open(d, l); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Persistence.

TEST(StorePersistence, ValuesSurviveReopenExactly) {
  TempDir dir;
  CapturedLog cap;
  const float nan = std::bit_cast<float>(0x7fc01234u);  // a payload, not just any NaN
  {
    auto store = Store::open(dir.path(), cap.log);
    store->setInt("max", std::numeric_limits<int32_t>::max());
    store->setInt("min", std::numeric_limits<int32_t>::min());
    store->setInt("rewritten", 1);
    store->setInt("rewritten", 2);
    store->setInt("kind-changed", 5);
    store->setFloat("kind-changed", 5.5f);
    store->setFloat("third", 1.0f / 3.0f);
    // Zero and minus zero compare equal, so the check after reopening looks at the sign bit.
    store->setFloat("negzero", -0.0f);
    store->setFloat("inf", -std::numeric_limits<float>::infinity());
    store->setFloat("denormal", std::numeric_limits<float>::denorm_min());
    store->setFloat("nan", nan);
    store->setInt("it's \"quoted\"", 7);
  }
  auto store = Store::open(dir.path(), cap.log);
  EXPECT_EQ(store->getInt("max"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(store->getInt("min"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(store->getInt("rewritten"), 2);
  EXPECT_EQ(store->getInt("kind-changed"), 0);
  EXPECT_EQ(store->getFloat("kind-changed"), 5.5f);
  EXPECT_EQ(store->getFloat("third"), 1.0f / 3.0f);
  EXPECT_TRUE(std::signbit(store->getFloat("negzero")));
  EXPECT_EQ(store->getFloat("inf"), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(store->getFloat("denormal"), std::numeric_limits<float>::denorm_min());
  // A NaN is unequal even to itself, so the raw bits are compared; this also shows that the
  // payload 0x1234 was kept.
  EXPECT_EQ(std::bit_cast<uint32_t>(store->getFloat("nan")), 0x7fc01234u);
  EXPECT_EQ(store->getInt("it's \"quoted\""), 7);
  // Twelve writes went to ten different keys, since rewritten and kind-changed were each set
  // twice.
  EXPECT_EQ(store->entries().size(), 10u);
  EXPECT_TRUE(cap.errors.empty());
}

TEST(StorePersistence, WriteSurvivesSigkillRightAfterIt) {
  TempDir dir;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Log log;
    auto store = Store::open(dir.path(), log);
    store->setInt("Level", 12);
    store->setFloat("Volume", 0.75f);
    // SIGKILL cannot be caught and runs no destructors, so only what the two set calls had already
    // handed over can be found again. A store that saved just at its close would fail here.
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Confirms that the child died from its own signal and did not end early for another reason.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  CapturedLog cap;
  auto store = Store::open(dir.path(), cap.log);
  EXPECT_EQ(store->getInt("Level"), 12);
  EXPECT_EQ(store->getFloat("Volume"), 0.75f);
  EXPECT_TRUE(cap.errors.empty());
}

TEST(StorePersistence, CreatesMissingParentDirectories) {
  TempDir dir;
  CapturedLog cap;
  const fs::path nested = dir.path() / "a" / "b";
  // The temporary store is destroyed at the end of the statement, which frees the folder for the
  // next line.
  Store::open(nested, cap.log)->setInt("x", 1);
  EXPECT_EQ(Store::open(nested, cap.log)->getInt("x"), 1);
  EXPECT_TRUE(cap.errors.empty());
}

TEST(StorePersistence, FilesArePrivateEvenUnderPermissiveUmask) {
  TempDir dir;
  CapturedLog cap;
  // With no umask the mode asked for at creation is the mode the file gets, so the private modes
  // must come from the store. The mask belongs to the whole process and is put back before the
  // checks.
  const mode_t old = ::umask(0);
  auto store = Store::open(dir.path(), cap.log);
  store->setInt("x", 1);
  ::umask(old);
  EXPECT_EQ(modeOf(dir.path() / "prefs.sqlite3"), 0600u);
  // Also requires the journal to remain after the write, because modeOf gives no valid mode for a
  // missing file.
  EXPECT_EQ(modeOf(dir.path() / "prefs.sqlite3-journal"), 0600u);
}

TEST(StorePersistence, ExistingWideModeIsNarrowed) {
  TempDir dir;
  CapturedLog cap;
  Store::open(dir.path(), cap.log)->setInt("x", 1);
  ::chmod((dir.path() / "prefs.sqlite3").c_str(), 0644);
  ::chmod((dir.path() / "prefs.sqlite3-journal").c_str(), 0644);
  // Opening alone must narrow the modes; nothing is written between here and the checks.
  auto store = Store::open(dir.path(), cap.log);
  EXPECT_EQ(store->getInt("x"), 1);
  EXPECT_EQ(modeOf(dir.path() / "prefs.sqlite3"), 0600u);
  EXPECT_EQ(modeOf(dir.path() / "prefs.sqlite3-journal"), 0600u);
}

// ---------------------------------------------------------------------------
// Damaged files.

struct DamageCase {
  const char* name;
  // A function and not a string, so databases are built while the test runs and not when the
  // parameters are registered.
  std::function<std::string()> bytes;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class StoreDamaged : public ::testing::TestWithParam<DamageCase> {};

// For each kind of damage the original bytes must survive under a new name, and a fresh database
// must take the old place.
TEST_P(StoreDamaged, IsMovedAsideKeptAndStoreStartsEmpty) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.sqlite3";
  const std::string original = GetParam().bytes();
  writeBytes(file, original);

  CapturedLog cap;
  {
    auto store = Store::open(dir.path(), cap.log);
    EXPECT_TRUE(store->entries().empty());
    store->setInt("Coins", 9);
    // Closing the store here lets the reopening below read the value from disk.
    EXPECT_EQ(store->getInt("Coins"), 9);
  }

  auto moved = damagedFiles(dir.path());
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(readBytes(moved[0]), original);
  ASSERT_EQ(cap.errors.size(), 1u);
  // The one line has to name both the old path and the new one, so the player can find the kept
  // file.
  EXPECT_NE(cap.errors[0].find(file.string()), std::string::npos) << cap.errors[0];
  EXPECT_NE(cap.errors[0].find(moved[0].string()), std::string::npos) << cap.errors[0];

  // The fresh file is a working store in its own right.
  auto reopened = Store::open(dir.path(), cap.log);
  EXPECT_EQ(reopened->getInt("Coins"), 9);
  // Still the one earlier error: reopening the fresh file found nothing wrong with it.
  EXPECT_EQ(cap.errors.size(), 1u);
  EXPECT_EQ(damagedFiles(dir.path()).size(), 1u);
}

std::string garbage() {
  std::string s(8192, '\0');
  // A fixed non-zero start makes the shift-and-xor sequence yield the same bytes on each run; from
  // zero it would stay at zero.
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

std::string truncatedDatabase() {
  std::string db = validDatabaseBytes();
  EXPECT_GT(db.size(), 4u * 4096);
  // Keeps 8292 bytes, two whole pages and 100 bytes of the third, so the header on page 1 is
  // intact but describes a longer file.
  return db.substr(0, 2 * 4096 + 100);
}

std::string corruptPage() {
  std::string db = validDatabaseBytes();
  // Overwrites bytes 4104 to 12287, which are pages 2 and 3 apart from the first 8 bytes of page
  // 2. Page 1 stays whole, so a look at the file header alone would not notice.
  for (size_t i = 4096 + 8; i < 3 * 4096; ++i) db[i] = static_cast<char>(0xA5);
  return db;
}

// Only the key index is hit, so reading the rows alone would not notice.
std::string corruptIndex() {
  TempDir dir;
  const fs::path p = dir.path() / "copy.db";
  writeBytes(p, validDatabaseBytes());
  sqlite3* db = nullptr;
  sqlite3_open(p.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'index'", -1, &stmt,
                     nullptr);
  // Asks SQLite which page the index starts on, so the damage lands there whatever the layout.
  // Zero means that no index was found, which the check below reports.
  const int root = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_GT(root, 1);
  std::string bytes = readBytes(p);
  // SQLite counts pages from 1, so page 3 starts at 2 * 4096 and bytes 8392 to 12287 are
  // overwritten. The first 200 bytes stay, and with them the page's own header.
  for (size_t i = (root - 1) * 4096 + 200; i < static_cast<size_t>(root) * 4096; ++i) {
    bytes[i] = static_cast<char>(0x5A);
  }
  return bytes;
}

std::string foreignSchema() {
  TempDir dir;
  const fs::path p = dir.path() / "other.db";
  sqlite3* db = nullptr;
  sqlite3_open(p.c_str(), &db);
  // A sound SQLite file whose prefs table has another shape, so only a check of its columns can
  // tell that it is not the store's.
  sqlite3_exec(db, "CREATE TABLE prefs(name TEXT); INSERT INTO prefs VALUES('x');", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
  return readBytes(p);
}

// The header-only case passes the length 16 because the literal holds a zero byte, where a plain
// conversion would stop at 15.
INSTANTIATE_TEST_SUITE_P(
    Files, StoreDamaged,
    ::testing::Values(DamageCase{"Garbage", garbage},
                      DamageCase{"Text", [] { return std::string("my saved game, honest\n"); }},
                      DamageCase{"HeaderOnly", [] { return std::string("SQLite format 3\0", 16); }},
                      DamageCase{"Truncated", truncatedDatabase},
                      DamageCase{"CorruptPage", corruptPage},
                      DamageCase{"CorruptIndex", corruptIndex},
                      DamageCase{"ForeignSchema", foreignSchema}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreDamagedTwice, EachDamagedFileIsKeptUnderItsOwnName) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.sqlite3";
  CapturedLog cap;
  writeBytes(file, "first damaged file");
  Store::open(dir.path(), cap.log);
  // Replaces the fresh database that the first open left behind, so the second open again meets a
  // damaged file.
  writeBytes(file, "second damaged file");
  Store::open(dir.path(), cap.log);

  auto moved = damagedFiles(dir.path());
  ASSERT_EQ(moved.size(), 2u);
  std::vector<std::string> contents{readBytes(moved[0]), readBytes(moved[1])};
  // Sorted because neither the directory order nor the new names say which file came first.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first damaged file", "second damaged file"}));
  EXPECT_EQ(cap.errors.size(), 2u);
}

// ---------------------------------------------------------------------------
// Failures that must not stop the game.

TEST(StoreFallback, UnusableLocationGivesWorkingMemoryStore) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> arrange;  // returns the dir to open
    const char* inTheWay;                              // must be left alone
  };
  // In the first case a plain file stands where a parent folder is needed; in the second a folder
  // that is not empty occupies the database's own name.
  const Case cases[] = {
      {"dir is a file",
       [](const fs::path& root) {
         writeBytes(root / "notadir", "x");
         return root / "notadir" / "sub";
       },
       "notadir"},
      {"db path is a directory",
       [](const fs::path& root) {
         fs::create_directories(root / "prefs.sqlite3" / "keep");
         return root;
       },
       "prefs.sqlite3/keep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CapturedLog cap;
    const fs::path target = c.arrange(dir.path());
    std::unique_ptr<Store> store;
    ASSERT_NO_THROW(store = Store::open(target, cap.log));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(cap.errors.size(), 1u);
    store->setInt("Coins", 4);
    EXPECT_EQ(store->getInt("Coins"), 4);
    // Still one line after a write: the memory store does not complain again about each value it
    // cannot save.
    EXPECT_EQ(cap.errors.size(), 1u);
    // What blocks the way is not a damaged database, so it must not be renamed.
    EXPECT_TRUE(damagedFiles(dir.path()).empty());
    EXPECT_TRUE(fs::exists(dir.path() / c.inTheWay));
  }
}

TEST(StoreWriteFailure, LogsOnceKeepsValueInMemoryAndRecovers) {
  TempDir dir;
  CapturedLog cap;
  auto store = Store::open(dir.path(), cap.log);

  // Another connection holding the write lock makes every write fail.
  sqlite3* other = nullptr;
  // Opened beside the running store, so the lock appears only after start-up has succeeded.
  ASSERT_EQ(sqlite3_open((dir.path() / "prefs.sqlite3").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  EXPECT_NO_THROW(store->setInt("Coins", 5));
  EXPECT_NO_THROW(store->setFloat("Volume", 0.5f));
  EXPECT_EQ(store->getInt("Coins"), 5);
  EXPECT_EQ(store->getFloat("Volume"), 0.5f);
  // Two writes failed but only the first is reported, and the line names its key.
  ASSERT_EQ(cap.errors.size(), 1u);
  EXPECT_NE(cap.errors[0].find("Coins"), std::string::npos) << cap.errors[0];

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  std::vector<std::string> infos;
  // Added only now, so just the info lines from the recovery are counted.
  cap.log.addSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Info) infos.emplace_back(text);
  });
  store->setInt("Level", 3);
  // A second good write, to show that the recovery is announced once and not for each write.
  store->setInt("Level", 4);
  EXPECT_EQ(cap.errors.size(), 1u);
  ASSERT_EQ(infos.size(), 1u) << "one line when saving works again";
  EXPECT_NE(infos[0].find("works again"), std::string::npos) << infos[0];
  // The folder must be free before it is opened again, and reading through a new store proves the
  // values are on disk.
  store.reset();
  // The writes that failed went out with the first one that succeeded.
  auto reopened = Store::open(dir.path(), cap.log);
  EXPECT_EQ(reopened->getInt("Level"), 4);
  EXPECT_EQ(reopened->getInt("Coins"), 5);
  EXPECT_EQ(reopened->getFloat("Volume"), 0.5f);
}

// ---------------------------------------------------------------------------
// Nothing the player earned may be lost.

// A database holding `values`, written the way the game writes it.
void saveValues(const fs::path& dir, std::initializer_list<std::pair<const char*, int>> values) {
  // The log is local and its errors are not looked at; the store closes on return, so the caller
  // may open the folder or change the file.
  CapturedLog cap;
  auto store = Store::open(dir, cap.log);
  for (auto [k, v] : values) store->setInt(k, v);
}

// Runs `check` in a child process without root's powers over files (as "nobody"
// when the tests run as root); returns its exit code.
int asOrdinaryUser(const std::function<int()>& check) {
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, because a process that has given up root may no longer change it. Exit
    // code 100 marks a failed drop and is not used by the check here.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(100);
    // _exit skips destructors, so the child's copy of the caller's TempDir does not delete the
    // folder the parent still needs.
    _exit(check());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code; -1 keeps it from passing for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StoreUnwritable, FileIsLeftInPlaceProgressShownAndSavingOffSaidOnce) {
  // Two situations: a file that can be read but not written, and one that cannot be read. The
  // folder is opened to 0755 because mkdtemp makes it 0700, which another user could not enter.
  for (mode_t mode : {0644, 0600}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    saveValues(dir.path(), {{"Level", 5}});
    const fs::path file = dir.path() / "prefs.sqlite3";
    const std::string before = readBytes(file);
    ::chmod(dir.path().c_str(), 0755);
    // When the tests do not run as root, the child is the file's owner, so the owner's bits are
    // what must go: 0444 stands for read-only and 0000 for unreadable.
    if (::geteuid() != 0) ::chmod(file.c_str(), mode == 0644 ? 0444 : 0000);
    else ::chmod(file.c_str(), mode);
    const bool readable = mode == 0644;
    int rc = asOrdinaryUser([&] {
      CapturedLog cap;
      auto store = Store::open(dir.path(), cap.log);
      // The child's GoogleTest failures would not reach the parent, so each check has its own
      // return code, which tells which one failed. The unreadable file gives 0, as an absent key
      // does.
      if (store->getInt("Level") != (readable ? 5 : 0)) return 1;
      store->setInt("Level", 6);
      if (store->getInt("Level") != 6) return 2;
      if (cap.errors.size() != 1) return 3;
      if (cap.errors[0].find("will not be saved") == std::string::npos) return 4;
      return 0;
    });
    EXPECT_EQ(rc, 0);
    ::chmod(file.c_str(), 0600);
    // The owner's access was restored just before, otherwise the parent could not read the bytes
    // either.
    EXPECT_EQ(readBytes(file), before) << "the file is not touched";
    EXPECT_TRUE(damagedFiles(dir.path()).empty()) << "nor set aside";
  }
}

TEST(StoreLocked, StartUpWaitsForALockHeldLongerThanAFrame) {
  TempDir dir;
  saveValues(dir.path(), {{"Level", 5}});
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "prefs.sqlite3").c_str(), &other), SQLITE_OK);
  // An exclusive transaction also shuts out readers, so the open below cannot load anything until
  // it ends.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The lock ends only after 800 ms, while open already waits on the main thread; an open that
  // gave up sooner would miss Level 5. The main thread leaves the connection alone until the join.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  });
  CapturedLog cap;
  auto store = Store::open(dir.path(), cap.log);
  release.join();
  sqlite3_close(other);
  EXPECT_EQ(store->getInt("Level"), 5);
  EXPECT_TRUE(cap.errors.empty()) << cap.errors[0];
  // Shows that the wait ended with a store that saves to the file, not one that lives in memory.
  store->setInt("Level", 6);
  store.reset();
  EXPECT_EQ(Store::open(dir.path(), cap.log)->getInt("Level"), 6);
}

TEST(StoreLocked, AWriteLockHeldThroughStartUpStillLoadsAndWritesCatchUp) {
  TempDir dir;
  saveValues(dir.path(), {{"Level", 5}});
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "prefs.sqlite3").c_str(), &other), SQLITE_OK);
  // Unlike an exclusive transaction, this one still lets others read a database with a rollback
  // journal but blocks their writes. So loading can succeed while saving fails.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  CapturedLog cap;
  auto store = Store::open(dir.path(), cap.log);
  EXPECT_EQ(store->getInt("Level"), 5) << "what can be read is loaded";
  store->setInt("Level", 6);
  store->setInt("Coins", 40);
  EXPECT_EQ(cap.errors.size(), 1u);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // A new key is the first write to get through, and it has to carry the waiting Level and Coins
  // with it.
  store->setInt("Stars", 2);
  store.reset();
  auto reopened = Store::open(dir.path(), cap.log);
  EXPECT_EQ(reopened->getInt("Level"), 6);
  EXPECT_EQ(reopened->getInt("Coins"), 40);
  EXPECT_EQ(reopened->getInt("Stars"), 2);
  EXPECT_EQ(cap.errors.size(), 1u);
}

TEST(StoreLocked, PendingWritesAreSavedAtTheCloseOnceTheLockIsGone) {
  TempDir dir;
  CapturedLog cap;
  auto store = Store::open(dir.path(), cap.log);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "prefs.sqlite3").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->setInt("Level", 2);
  // Lets go after 500 ms, while the reset below is already trying its last save.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  });
  store.reset();  // the last chance waits longer than a frame would
  release.join();
  sqlite3_close(other);
  EXPECT_EQ(Store::open(dir.path(), cap.log)->getInt("Level"), 2);
}

TEST(StoreLocked, AFailedWriteIsRetriedALittleLaterWithoutAnotherWrite) {
  TempDir dir;
  CapturedLog cap;
  auto store = Store::open(dir.path(), cap.log);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "prefs.sqlite3").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->setInt("Level", 7);
  store->retryPending();  // too soon, and still locked: nothing happens
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  store->retryPending();  // too soon still
  // Looks through the other connection, so it sees what is saved in the file and not what the
  // store holds in memory. A failed query gives -1, which cannot be taken for no row.
  auto count = [&] {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(other, "SELECT count(*) FROM prefs WHERE key = 'Level'", -1, &stmt, nullptr);
    int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
  };
  EXPECT_EQ(count(), 0);
  // Just over the one second that must pass after a failure before retryPending tries again.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  store->retryPending();
  EXPECT_EQ(count(), 1) << "saved a second later, though nothing else was written";
  sqlite3_close(other);
  // The retries and the late success added no error to the one from the first failure.
  EXPECT_EQ(cap.errors.size(), 1u);
}

TEST(StoreInstances, ASecondGameOnTheSameFolderIsRefusedClearly) {
  TempDir dir;
  CapturedLog cap;
  auto first = Store::open(dir.path(), cap.log);
  first->setInt("Level", 3);
  try {
    Store::open(dir.path(), cap.log);
    // Reached only if open did not throw. Two stores that both loaded and wrote would overwrite
    // each other's values.
    ADD_FAILURE() << "a second store opened the same folder";
  } catch (const engine::StoreInUse& e) {
    EXPECT_NE(std::string(e.what()).find("already running"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(dir.path().string()), std::string::npos) << e.what();
  }
  // Another process is refused the same way.
  pid_t child = fork();
  // The child reports by exit code, 0 for refused. It leaves by _exit so that its copies of first
  // and dir are not destroyed, which would delete the folder under the parent.
  if (child == 0) {
    CapturedLog childLog;
    try {
      Store::open(dir.path(), childLog.log);
    } catch (const engine::StoreInUse&) {
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  first.reset();
  EXPECT_EQ(Store::open(dir.path(), cap.log)->getInt("Level"), 3) << "free once the first is gone";
  EXPECT_TRUE(cap.errors.empty());
}

// A lock file that locks nothing must not let two games write one folder: the game
// says so and saves nothing until it is removed; the saved progress is untouched.
TEST(StoreInstances, ALockThatIsNotAPlainFileIsSaidAndNothingIsSaved) {
  struct Case {
    const char* name;
    void (*plant)(const fs::path& lock, const fs::path& root);
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
      {"a link to a file",
       [](const fs::path& lock, const fs::path& root) {
         writeBytes(root / "elsewhere", "");
         fs::create_symlink(root / "elsewhere", lock);
       }},
      {"a dangling link", [](const fs::path& lock, const fs::path& root) { fs::create_symlink(root / "none", lock); }},
      {"a pipe", [](const fs::path& lock, const fs::path&) { ::mkfifo(lock.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const fs::path dir = root.path() / "data";
    {
      CapturedLog cap;
      Store::open(dir, cap.log)->setInt("Level", 4);
    }
    // The store that has just closed may have left its own lock file, and the name must be free
    // for the planted one.
    fs::remove(dir / "relayhaul.lock");
    c.plant(dir / "relayhaul.lock", root.path());
    // Declared before the stores, so both logs outlive them.
    CapturedLog first, second;
    auto a = Store::open(dir, first.log);
    // Does not throw as in the test above: with no lock to hold, both stores open, and each says
    // in one line that it will not save.
    auto b = Store::open(dir, second.log);
    for (CapturedLog* cap : {&first, &second}) {
      ASSERT_EQ(cap->errors.size(), 1u);
      EXPECT_NE(cap->errors[0].find("relayhaul.lock is not a plain lock file"), std::string::npos)
          << cap->errors[0];
    }
    a->setInt("Level", 1);
    b->setInt("Level", 2);
    // Closing is the last moment at which a waiting write could go out, so both stores close
    // before the folder is checked.
    a.reset();
    b.reset();
    // remove_all because the planted lock may be a folder; on a link it removes the link and not
    // its target.
    fs::remove_all(dir / "relayhaul.lock");
    CapturedLog cap;
    EXPECT_EQ(Store::open(dir, cap.log)->getInt("Level"), 4) << "neither wrote the folder";
  }
}

TEST(StorePersistence, ModesNeverFollowLinksAndTheFolderIsPrivate) {
  TempDir root;
  const fs::path outside = root.path() / "outside.txt";
  writeBytes(outside, "not ours");
  ::chmod(outside.c_str(), 0644);
  const fs::path dir = root.path() / "data";
  // Without a umask the folder's 0700 must come from the store itself, which creates data here.
  const mode_t old = ::umask(0);
  {
    CapturedLog cap;
    Store::open(dir, cap.log)->setInt("x", 1);
  }
  ::umask(old);
  EXPECT_EQ(modeOf(dir), 0700u);
  fs::remove(dir / "prefs.sqlite3-journal");
  // chmod follows links, so narrowing the modes of these side files by path would change
  // outside.txt instead.
  fs::create_symlink(outside, dir / "prefs.sqlite3-journal");
  fs::create_symlink(outside, dir / "prefs.sqlite3-wal");
  CapturedLog cap;
  auto store = Store::open(dir, cap.log);
  EXPECT_EQ(modeOf(outside), 0644u) << "the link's target kept its mode";
  EXPECT_EQ(readBytes(outside), "not ours");
}

TEST(StorePersistence, StoredValuesOutOfRangeAreRefusedNotWrapped) {
  TempDir dir;
  saveValues(dir.path(), {{"Coins", 7}});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "prefs.sqlite3").c_str(), &db), SQLITE_OK);
  // Rows the store would not write itself: 9999999999 is above the int32 limit of 2147483647 and
  // would wrap to 1410065407, and 1e300 is beyond the largest float, about 3.4e38.
  sqlite3_exec(db,
               "INSERT INTO prefs VALUES('Level', 0, 9999999999);"
               "INSERT INTO prefs VALUES('Volume', 1, 1e300);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  CapturedLog cap;
  auto store = Store::open(dir.path(), cap.log);
  EXPECT_EQ(store->getInt("Level"), 0);
  // getInt gives 0 for a stored zero too, so has is what shows that the row was refused.
  EXPECT_FALSE(store->has("Level"));
  EXPECT_FALSE(store->has("Volume"));
  EXPECT_EQ(store->getInt("Coins"), 7);
  // One line for each refused row, while the good Coins row beside them still loads.
  ASSERT_EQ(cap.errors.size(), 2u);
  EXPECT_NE(cap.errors[0].find("9999999999"), std::string::npos) << cap.errors[0];
}

// ---------------------------------------------------------------------------

TEST(PlayerPrefsFacade, UnboundReadsZeroAndIgnoresWritesBoundForwards) {
  // The binding is shared by the whole process, so the earlier one is kept and put back at the
  // end.
  engine::Store* previous = engine::PlayerPrefs::bound();
  engine::PlayerPrefs::bind(nullptr);
  engine::PlayerPrefs::SetInt("Coins", 3);
  engine::PlayerPrefs::SetFloat("Volume", 0.5f);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Coins"), 0);
  EXPECT_EQ(engine::PlayerPrefs::GetFloat("Volume"), 0.0f);

  auto store = Store::inMemory();
  engine::PlayerPrefs::bind(store.get());
  // Still 0: the write made while nothing was bound was dropped, not held for the next store.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Coins"), 0);
  engine::PlayerPrefs::SetInt("Coins", 3);
  engine::PlayerPrefs::SetFloat("Volume", 0.5f);
  EXPECT_EQ(store->getInt("Coins"), 3);
  EXPECT_EQ(engine::PlayerPrefs::GetFloat("Volume"), 0.5f);
  // Done while store is still alive, because the facade was given a plain pointer that does not
  // keep it alive.
  engine::PlayerPrefs::bind(previous);
}

}  // namespace
