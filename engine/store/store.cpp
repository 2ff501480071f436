#include "engine/store/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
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
// Long enough to ride out another connection's commit, short enough not to stall a frame.
constexpr int kBusyTimeoutMs = 200;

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

class SqliteStore : public MemoryStore {
 public:
  SqliteStore(DbPtr db, StmtPtr upsert, std::map<std::string, Value, std::less<>> values,
              fs::path path, Log& log)
      : db_(std::move(db)), upsert_(std::move(upsert)), path_(std::move(path)), log_(log) {
    values_ = std::move(values);
  }
  ~SqliteStore() override {
    upsert_.reset();  // statements must go before the connection
    db_.reset();
  }

  void setInt(std::string_view key, int32_t value) override {
    put(key, value);
    write(key, kInt, [&](sqlite3_stmt* s) { return sqlite3_bind_int(s, 3, value); });
  }
  void setFloat(std::string_view key, float value) override {
    put(key, value);
    if (std::isnan(value)) {
      const auto bits = static_cast<int64_t>(std::bit_cast<uint32_t>(value));
      write(key, kFloatBits, [&](sqlite3_stmt* s) { return sqlite3_bind_int64(s, 3, bits); });
    } else {
      write(key, kFloat, [&](sqlite3_stmt* s) { return sqlite3_bind_double(s, 3, value); });
    }
  }

 private:
  template <class BindValue>
  void write(std::string_view key, Kind kind, BindValue bindValue) {
    sqlite3_stmt* s = upsert_.get();
    int rc = sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 2, kind);
    if (rc == SQLITE_OK) rc = bindValue(s);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc == SQLITE_DONE) {
      failing_ = false;
      return;
    }
    // One line per run of failures: a full disk would otherwise flood the log on
    // every write.
    if (!failing_) {
      log_.error("prefs: could not save \"" + std::string(key) + "\" to " + path_.string() +
                 ": " + sqlite3_errmsg(db_.get()) + " (kept in memory)");
    }
    failing_ = true;
  }

  DbPtr db_;
  StmtPtr upsert_;
  fs::path path_;
  Log& log_;
  bool failing_ = false;
};

enum class OpenStatus { Ok, Damaged, Failed };

struct OpenResult {
  OpenStatus status = OpenStatus::Failed;
  std::string reason;
  std::unique_ptr<SqliteStore> store;
};

bool isDamageCode(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_ERROR:  // a database, but not laid out as ours
    case SQLITE_FORMAT:
      return true;
    default:
      return false;  // busy, locked, out of memory, I/O: the file may well be fine
  }
}

OpenResult fail(OpenStatus status, std::string reason) {
  return {status, std::move(reason), nullptr};
}

OpenResult failFromDb(sqlite3* db, int rc, std::string_view what) {
  std::string reason = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  return fail(isDamageCode(rc) ? OpenStatus::Damaged : OpenStatus::Failed, std::move(reason));
}

// SQLite gives the journal the database file's mode, so the file is made 0600
// before SQLite ever sees it; existing side files are narrowed as well.
std::optional<std::string> prepareFile(const fs::path& path, bool& unreadable) {
  unreadable = false;
  ::chmod(path.c_str(), 0600);
  for (const char* suffix : kSideSuffixes) ::chmod((path.string() + suffix).c_str(), 0600);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    int err = errno;
    std::error_code ec;
    unreadable = fs::is_regular_file(path, ec);
    return "cannot open " + path.string() + ": " + std::strerror(err);
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  return std::nullopt;
}

OpenResult openDb(const fs::path& path, Log& log) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
    return fail(OpenStatus::Failed, path.string() + " is not a regular file");
  }
  bool unreadable = false;
  if (auto err = prepareFile(path, unreadable)) {
    return fail(unreadable ? OpenStatus::Damaged : OpenStatus::Failed, *err);
  }

  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  DbPtr db(raw);
  if (rc != SQLITE_OK) return failFromDb(db.get(), rc, "open");
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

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
  {
    sqlite3_stmt* rawStmt = nullptr;
    rc = sqlite3_prepare_v2(db.get(), "SELECT key, kind, value FROM prefs", -1, &rawStmt, nullptr);
    StmtPtr select(rawStmt);
    if (rc != SQLITE_OK) return failFromDb(db.get(), rc, "load");
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
      if (!key) continue;
      std::string k(key, static_cast<size_t>(sqlite3_column_bytes(select.get(), 0)));
      switch (sqlite3_column_int(select.get(), 1)) {
        case kInt:
          values[k] = static_cast<int32_t>(sqlite3_column_int64(select.get(), 2));
          break;
        case kFloat:
          values[k] = static_cast<float>(sqlite3_column_double(select.get(), 2));
          break;
        case kFloatBits:
          values[k] = std::bit_cast<float>(
              static_cast<uint32_t>(sqlite3_column_int64(select.get(), 2)));
          break;
        default:
          log.info("prefs: ignoring \"" + k + "\" of unknown kind in " + path.string());
      }
    }
    if (rc != SQLITE_DONE) return failFromDb(db.get(), rc, "load");
  }

  sqlite3_stmt* rawUpsert = nullptr;
  rc = sqlite3_prepare_v3(db.get(),
                          "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(key) DO UPDATE SET "
                          "kind = excluded.kind, value = excluded.value",
                          -1, SQLITE_PREPARE_PERSISTENT, &rawUpsert, nullptr);
  StmtPtr upsert(rawUpsert);
  if (rc != SQLITE_OK) return failFromDb(db.get(), rc, "prepare");

  OpenResult ok;
  ok.status = OpenStatus::Ok;
  ok.store = std::make_unique<SqliteStore>(std::move(db), std::move(upsert), std::move(values),
                                           path, log);
  return ok;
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
  fs::create_directories(dir, ec);
  if (ec) {
    log.error("prefs: cannot create " + dir.string() + ": " + ec.message() +
              "; progress will not be saved this session");
    return inMemory();
  }

  OpenResult result = openDb(path, log);
  if (result.status == OpenStatus::Ok) return std::move(result.store);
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

  result = openDb(path, log);
  if (result.status == OpenStatus::Ok) return std::move(result.store);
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
