#include "engine/store/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "engine/log/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

using Value = std::variant<int32_t, float>;

// Stored in the `kind` column. NaN cannot be bound as a real (SQLite turns it into
// NULL), so it is kept as its bit pattern instead.
enum Kind : int { kInt = 0, kFloat = 1, kFloatBits = 2 };

constexpr const char* kFileName = "prefs.sqlite3";
constexpr const char* kSideSuffixes[] = {"-journal", "-wal", "-shm"};
constexpr const char* kLockName = "relayhaul.lock";
// Long enough to ride out another connection's commit, short enough not to stall a frame.
constexpr int kBusyTimeoutMs = 200;
// Start-up and shut-down are not in a frame: another process may hold the file longer.
constexpr int kStartupBusyTimeoutMs = 5000;
constexpr int kClosingBusyTimeoutMs = 2000;

class MemoryStore : public Store {
 public:
  int32_t getInt(std::string_view key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const auto* v = std::get_if<int32_t>(&it->second);
    return v ? *v : 0;
  }
  float getFloat(std::string_view key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return 0.0f;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : 0.0f;
  }
  void setInt(std::string_view key, int32_t value) override { put(key, value); }
  void setFloat(std::string_view key, float value) override { put(key, value); }
  bool has(std::string_view key) const override { return values_.find(key) != values_.end(); }
  std::vector<Entry> entries() const override {
    std::vector<Entry> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) out.push_back({key, value});
    return out;
  }

 protected:
  void put(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
      values_.emplace(std::string(key), value);
    } else {
      it->second = value;
    }
  }

  std::map<std::string, Value, std::less<>> values_;
};

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Each write is its own committed transaction. A write that fails (a lock held too
// long, a full disk) stays pending and goes out with the next write that succeeds, at
// a retry a second later or at the close; the log says once that saving fails and
// once that it works again.
class SqliteStore : public MemoryStore {
 public:
  SqliteStore(DbPtr db, StmtPtr upsert, std::map<std::string, Value, std::less<>> values,
              fs::path path, Log& log, int lockFd)
      : db_(std::move(db)), upsert_(std::move(upsert)), path_(std::move(path)), log_(log),
        lockFd_(lockFd) {
    values_ = std::move(values);
  }
  ~SqliteStore() override {
    if (!pending_.empty()) {
      sqlite3_busy_timeout(db_.get(), kClosingBusyTimeoutMs);
      if (!flush(nullptr))
        log_.error("prefs: " + std::to_string(pending_.size()) + " unsaved value(s) lost: " +
                   path_.string() + " could not be written (" + sqlite3_errmsg(db_.get()) + ")");
    }
    upsert_.reset();  // statements must go before the connection
    db_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
  }

  void setInt(std::string_view key, int32_t value) override {
    put(key, value);
    save(key);
  }
  void setFloat(std::string_view key, float value) override {
    put(key, value);
    save(key);
  }

  void retryPending() override {
    if (pending_.empty()) return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastAttempt_ < std::chrono::seconds(1)) return;
    lastAttempt_ = now;
    // In a frame: a lock still held is tried again later, not waited for.
    sqlite3_busy_timeout(db_.get(), 0);
    flush(nullptr);
    sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
  }

 private:
  void save(std::string_view key) {
    lastAttempt_ = std::chrono::steady_clock::now();
    if (flush(&key)) return;
    pending_.emplace(key);
    if (!failing_)
      log_.error("prefs: could not save \"" + std::string(key) + "\" to " + path_.string() + ": " +
                 sqlite3_errmsg(db_.get()) +
                 " (kept in memory; saved with the next write that succeeds)");
    failing_ = true;
  }

  // Writes every pending key and `key` in one transaction; on failure nothing is written.
  bool flush(const std::string_view* key) {
    const bool batch = !pending_.empty();
    if (batch && sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
    bool ok = true;
    for (const std::string& k : pending_)
      if (!(ok = writeRow(k))) break;
    if (ok && key && !pending_.contains(*key)) ok = writeRow(*key);
    if (batch) {
      if (ok) ok = sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
      if (!ok) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (!ok) return false;
    if (failing_)
      log_.info("prefs: saving to " + path_.string() + " works again (" +
                std::to_string(pending_.size() + (key && !pending_.contains(*key) ? 1 : 0)) +
                " waiting value(s) written)");
    pending_.clear();
    failing_ = false;
    return true;
  }

  bool writeRow(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return true;
    sqlite3_stmt* s = upsert_.get();
    int rc = sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const auto* i = std::get_if<int32_t>(&it->second)) {
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 2, kInt);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 3, *i);
    } else {
      float f = std::get<float>(it->second);
      if (std::isnan(f)) {
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 2, kFloatBits);
        if (rc == SQLITE_OK)
          rc = sqlite3_bind_int64(s, 3, static_cast<int64_t>(std::bit_cast<uint32_t>(f)));
      } else {
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 2, kFloat);
        if (rc == SQLITE_OK) rc = sqlite3_bind_double(s, 3, f);
      }
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
  }

  DbPtr db_;
  StmtPtr upsert_;
  fs::path path_;
  Log& log_;
  int lockFd_;
  std::set<std::string, std::less<>> pending_;
  std::chrono::steady_clock::time_point lastAttempt_{};
  bool failing_ = false;
};

// Ok; Damaged: SQLite says the file is not a sound database of ours (it is set
// aside); Unwritable: the file cannot be opened for writing (left where it is, read
// if it can be); Failed: anything else (left alone, saving off).
enum class OpenStatus { Ok, Damaged, Unwritable, Failed };

struct OpenResult {
  OpenStatus status = OpenStatus::Failed;
  std::string reason;
  std::unique_ptr<SqliteStore> store;
};

bool isDamageCode(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR:  // a database, but not laid out as ours
    case SQLITE_FORMAT:
      return true;
    default:
      return false;  // busy, locked, no permission, out of memory, I/O: the file may well be fine
  }
}

OpenResult fail(OpenStatus status, std::string reason) {
  return {status, std::move(reason), nullptr};
}

OpenResult failFromDb(sqlite3* db, int rc, std::string_view what) {
  std::string reason = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  OpenStatus status = isDamageCode(rc)                                      ? OpenStatus::Damaged
                      : (rc & 0xff) == SQLITE_PERM || (rc & 0xff) == SQLITE_READONLY ||
                              (rc & 0xff) == SQLITE_CANTOPEN
                          ? OpenStatus::Unwritable
                          : OpenStatus::Failed;
  return fail(status, std::move(reason));
}

// Narrows a file's mode without ever following a symlink: a link planted in the data
// folder must not lend its target our mode change.
void narrowMode(const std::string& path) {
  ::fchmodat(AT_FDCWD, path.c_str(), 0600, AT_SYMLINK_NOFOLLOW);
}

// SQLite gives the journal the database file's mode, so the file is made 0600
// before SQLite ever sees it; existing side files are narrowed as well.
std::optional<std::string> prepareFile(const fs::path& path, bool& unwritable) {
  unwritable = false;
  narrowMode(path.string());
  for (const char* suffix : kSideSuffixes) narrowMode(path.string() + suffix);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    int err = errno;
    unwritable = err == EACCES || err == EPERM || err == EROFS;
    return "cannot open " + path.string() + ": " + std::strerror(err);
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  return std::nullopt;
}

// Every row of the table; values a 32-bit int or a float cannot hold are refused
// (reported, read as absent), never wrapped.
int loadValues(sqlite3* db, const fs::path& path, Log& log,
               std::map<std::string, Value, std::less<>>& values) {
  sqlite3_stmt* rawStmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &rawStmt, nullptr);
  StmtPtr select(rawStmt);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = select.get();
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    if (!key) continue;
    std::string k(key, static_cast<size_t>(sqlite3_column_bytes(row, 0)));
    auto refuse = [&](const std::string& why) {
      log.error("prefs: ignoring \"" + k + "\" in " + path.string() + ": " + why);
    };
    switch (sqlite3_column_int(row, 1)) {
      case kInt: {
        if (sqlite3_column_type(row, 2) != SQLITE_INTEGER) {
          refuse("not a whole number");
          break;
        }
        int64_t v = sqlite3_column_int64(row, 2);
        if (v < INT32_MIN || v > INT32_MAX) refuse(std::to_string(v) + " does not fit 32 bits");
        else values[k] = static_cast<int32_t>(v);
        break;
      }
      case kFloat: {
        double v = sqlite3_column_double(row, 2);
        if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
          refuse("out of range for a float");
        else values[k] = static_cast<float>(v);
        break;
      }
      case kFloatBits:
        values[k] = std::bit_cast<float>(static_cast<uint32_t>(sqlite3_column_int64(row, 2)));
        break;
      default:
        log.info("prefs: ignoring \"" + k + "\" of unknown kind in " + path.string());
    }
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

OpenResult openDb(const fs::path& path, Log& log, int lockFd) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
    return fail(OpenStatus::Failed, path.string() + " is not a regular file");
  }
  bool unwritable = false;
  if (auto err = prepareFile(path, unwritable)) {
    return fail(unwritable ? OpenStatus::Unwritable : OpenStatus::Failed, *err);
  }

  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  DbPtr db(raw);
  if (rc != SQLITE_OK) return failFromDb(db.get(), rc, "open");
  sqlite3_busy_timeout(db.get(), kStartupBusyTimeoutMs);

  auto exec = [&](const char* sql) {
    return sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
  };
  // The first statement reads the header: this is where garbage shows up.
  if ((rc = exec("PRAGMA synchronous=FULL")) != SQLITE_OK) return failFromDb(db.get(), rc, "setup");
  // A persisted journal keeps its 0600 mode and saves a create and unlink per write.
  if ((rc = exec("PRAGMA journal_mode=PERSIST")) != SQLITE_OK) {
    return failFromDb(db.get(), rc, "setup");
  }

  {
    sqlite3_stmt* rawStmt = nullptr;
    rc = sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &rawStmt, nullptr);
    StmtPtr check(rawStmt);
    if (rc != SQLITE_OK) return failFromDb(db.get(), rc, "integrity check");
    std::string problems;
    while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
      std::string line = text ? text : "";
      if (line != "ok" && problems.empty()) problems = line;
    }
    if (rc != SQLITE_DONE) return failFromDb(db.get(), rc, "integrity check");
    if (!problems.empty()) return fail(OpenStatus::Damaged, "integrity check: " + problems);
  }

  rc = exec(
      "CREATE TABLE IF NOT EXISTS prefs("
      "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value NOT NULL)");
  if (rc != SQLITE_OK) return failFromDb(db.get(), rc, "create table");

  std::map<std::string, Value, std::less<>> values;
  if ((rc = loadValues(db.get(), path, log, values)) != SQLITE_OK)
    return failFromDb(db.get(), rc, "load");

  sqlite3_stmt* rawUpsert = nullptr;
  rc = sqlite3_prepare_v3(db.get(),
                          "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(key) DO UPDATE SET "
                          "kind = excluded.kind, value = excluded.value",
                          -1, SQLITE_PREPARE_PERSISTENT, &rawUpsert, nullptr);
  StmtPtr upsert(rawUpsert);
  if (rc != SQLITE_OK) return failFromDb(db.get(), rc, "prepare");
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  OpenResult ok;
  ok.status = OpenStatus::Ok;
  ok.store = std::make_unique<SqliteStore>(std::move(db), std::move(upsert), std::move(values),
                                           path, log, lockFd);
  return ok;
}

// What a file we may not write holds, read without changing it; empty when it
// cannot be read either.
std::map<std::string, Value, std::less<>> readOnly(const fs::path& path, Log& log) {
  std::map<std::string, Value, std::less<>> values;
  // As an ordinary reader first; then, when its journal is out of reach too, as a
  // file nobody changes (nothing is written either way).
  for (bool immutable : {false, true}) {
    std::string name = path.string();
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW;
    if (immutable) {
      name = "file:";
      for (char ch : path.string()) {
        if (ch == '%' || ch == '?' || ch == '#') {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(ch));
          name += hex;
        } else {
          name += ch;
        }
      }
      name += "?immutable=1";
      flags |= SQLITE_OPEN_URI;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) continue;
    sqlite3_busy_timeout(db.get(), kStartupBusyTimeoutMs);
    values.clear();
    if (loadValues(db.get(), path, log, values) == SQLITE_OK) return values;
  }
  values.clear();
  return values;
}

// prefs.sqlite3.damaged-YYYYMMDD-HHMMSS, with -2, -3, ... when that is taken.
fs::path asideName(const fs::path& path) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string base = path.string() + ".damaged-" + stamp;
  auto taken = [](const std::string& p) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(p, ec))) return true;
    for (const char* suffix : kSideSuffixes) {
      if (fs::exists(fs::symlink_status(p + suffix, ec))) return true;
    }
    return false;
  };
  std::string candidate = base;
  for (int n = 2; taken(candidate); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

// Side files go with the database: a stale journal must never be replayed into the
// fresh file.
std::optional<std::string> moveAside(const fs::path& path, const fs::path& target) {
  std::error_code ec;
  fs::rename(path, target, ec);
  if (ec) return ec.message();
  for (const char* suffix : kSideSuffixes) {
    fs::path side = path.string() + suffix;
    if (fs::exists(fs::symlink_status(side, ec))) {
      fs::rename(side, target.string() + suffix, ec);
      if (ec) fs::remove(side, ec);
    }
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<Store> Store::inMemory() { return std::make_unique<MemoryStore>(); }

std::unique_ptr<Store> Store::open(const fs::path& dir, Log& log) {
  const fs::path path = dir / kFileName;
  std::error_code ec;
  // The folder is the player's alone, as the file is.
  if (!fs::exists(fs::symlink_status(dir, ec))) {
    fs::create_directories(dir.parent_path().empty() ? fs::path(".") : dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      ec = std::error_code(errno, std::generic_category());
  }
  if (!ec && !fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    log.error("prefs: cannot create " + dir.string() + ": " + ec.message() +
              "; progress will not be saved this session");
    return inMemory();
  }

  // One game at a time on a data folder: a second would interleave its writes with
  // ours. The lock goes with the process, so a crash never leaves it held.
  const fs::path lockPath = dir / kLockName;
  int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  const int openErr = lockFd < 0 ? errno : 0;
  struct stat lockStat {};
  // A lock that is a folder, a link (dangling or not) or a device locks nothing: a
  // second game would write beside this one. Nothing is saved until it is removed.
  if (openErr == ELOOP || openErr == EISDIR || openErr == ENXIO ||
      (lockFd >= 0 && (::fstat(lockFd, &lockStat) != 0 || !S_ISREG(lockStat.st_mode)))) {
    if (lockFd >= 0) ::close(lockFd);
    log.error("prefs: " + lockPath.string() +
              " is not a plain lock file (a folder, a link or a device); remove it. Progress "
              "will not be saved this session, so a second game cannot write beside this one");
    return inMemory();
  }
  if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(lockFd);
    if (err == EWOULDBLOCK)
      throw StoreInUse("another Relay Haul is already running on " + dir.string() +
                       "; close it first (or give this one its own --data-dir)");
    lockFd = -1;
  }
  // A lock file we cannot create (a read-only folder) does not stop the game; the
  // store below reports what it cannot do.
  struct LockGuard {
    int& fd;
    ~LockGuard() {
      if (fd >= 0) ::close(fd);
    }
  } lockGuard{lockFd};
  auto keepLock = [&](std::unique_ptr<SqliteStore> store) -> std::unique_ptr<Store> {
    lockFd = -1;  // the store holds it now
    return store;
  };

  OpenResult result = openDb(path, log, lockFd);
  if (result.status == OpenStatus::Ok) return keepLock(std::move(result.store));
  if (result.status == OpenStatus::Unwritable) {
    auto store = std::make_unique<MemoryStore>();
    auto values = readOnly(path, log);
    const bool shown = !values.empty();
    for (auto& [key, value] : values) {
      if (const auto* i = std::get_if<int32_t>(&value)) store->setInt(key, *i);
      else store->setFloat(key, std::get<float>(value));
    }
    log.error("prefs: cannot write " + path.string() + " (" + result.reason + "); the file is left as it is" +
              (shown ? ", its progress is shown," : "") + " and progress will not be saved this session");
    return store;
  }
  if (result.status == OpenStatus::Failed) {
    log.error("prefs: cannot use " + path.string() + " (" + result.reason +
              "); progress will not be saved this session");
    return inMemory();
  }

  const fs::path target = asideName(path);
  if (auto err = moveAside(path, target)) {
    log.error("prefs: " + path.string() + " is damaged (" + result.reason +
              ") and could not be moved aside: " + *err +
              "; progress will not be saved this session");
    return inMemory();
  }
  log.error("prefs: " + path.string() + " is damaged (" + result.reason + "); moved to " +
            target.string() + " and starting with empty progress");

  result = openDb(path, log, lockFd);
  if (result.status == OpenStatus::Ok) return keepLock(std::move(result.store));
  log.error("prefs: cannot create a fresh " + path.string() + " (" + result.reason +
            "); progress will not be saved this session");
  return inMemory();
}

int32_t PlayerPrefs::GetInt(std::string_view key) { return current_ ? current_->getInt(key) : 0; }

float PlayerPrefs::GetFloat(std::string_view key) {
  return current_ ? current_->getFloat(key) : 0.0f;
}

void PlayerPrefs::SetInt(std::string_view key, int32_t value) {
  if (current_) current_->setInt(key, value);
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
  if (current_) current_->setFloat(key, value);
}

}  // namespace engine
