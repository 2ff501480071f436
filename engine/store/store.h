#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class Log;

// Another running game holds the data folder.
class StoreInUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The typed key-value store for saved progress: int32 and float entries, 0 when
// absent. Every write is committed before it returns, so a kill right after a write
// loses nothing. Backed by one SQLite file (mode 0600).
class Store {
 public:
  struct Entry {
    std::string key;
    std::variant<int32_t, float> value;
  };

  // Opens or creates `dir`/prefs.sqlite3 (creating `dir` too, mode 0700). A file
  // SQLite finds damaged is renamed aside (kept, never deleted), one error line goes
  // to `log`, and the store starts empty. A file that cannot be opened for writing is
  // left where it is: its values are read if they can be, saving is off, and one
  // error line says so. A write that fails stays pending and is saved with the next
  // write that succeeds (or at the close). `log` must outlive the store.
  // Throws StoreInUse while another process has the folder open (a lock file).
  static std::unique_ptr<Store> open(const std::filesystem::path& dir, Log& log);
  // A store that lives in memory only (tests, benchmarks).
  static std::unique_ptr<Store> inMemory();

  virtual ~Store() = default;

  // A key that was never written, or that holds the other kind, reads as 0.
  virtual int32_t getInt(std::string_view key) const = 0;
  virtual float getFloat(std::string_view key) const = 0;
  virtual void setInt(std::string_view key, int32_t value) = 0;
  virtual void setFloat(std::string_view key, float value) = 0;
  virtual bool has(std::string_view key) const = 0;
  // Every entry, sorted by key (for state dumps).
  virtual std::vector<Entry> entries() const = 0;
  // Tries again, at most once a second and without waiting for a lock, to save
  // writes that failed. Cheap when nothing is pending: call it every frame.
  virtual void retryPending() {}
};

// The process-wide store the game's static accessors reach, as a platform's
// preferences are. The running engine binds its store here.
class PlayerPrefs {
 public:
  static void bind(Store* store) { current_ = store; }
  static Store* bound() { return current_; }

  static int32_t GetInt(std::string_view key);
  static float GetFloat(std::string_view key);
  static void SetInt(std::string_view key, int32_t value);
  static void SetFloat(std::string_view key, float value);

 private:
  static inline Store* current_ = nullptr;
};

}  // namespace engine
