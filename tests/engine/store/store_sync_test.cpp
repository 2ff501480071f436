// A stored write is durable only once it reached the disk: SQLite is run here over
// a VFS of our own that counts the syncs of each file, so a store that stopped
// syncing (synchronous=OFF, a journal mode that skips them) fails, where a reopen
// in the same process would still read the value from the page cache.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/store/store.h"

namespace {

namespace fs = std::filesystem;

// Which file SQLite synced, in order.
enum class Synced { Database, Journal, Other };
// Shared between the callbacks and the test: xSync appends, and the test clears the list before
// each write it measures.
std::vector<Synced> syncs;
// The VFS that does the real work. CountingVfs sets it before registering itself, so it is in
// place when SQLite first calls a forwarder.
sqlite3_vfs* real = nullptr;

// One block of memory holds both files: SQLite allocates szOsFile bytes, this struct takes the
// front and the real VFS's file object lies right behind it. On a usual 64-bit build the struct is
// 16 bytes, so the real file starts at offset 16. base must stay the first member, because SQLite
// passes its address and of() casts it back.
struct CountingFile {
  sqlite3_file base;
  Synced kind;
  sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
// Valid only for a file that came through xOpen below, since others lack the extra header.
CountingFile* of(sqlite3_file* f) { return reinterpret_cast<CountingFile*>(f); }
sqlite3_file* in(sqlite3_file* f) { return of(f)->inner(); }

// Nothing of the wrapper needs freeing, because SQLite owns the memory of both parts.
int xClose(sqlite3_file* f) { return in(f)->pMethods->xClose(in(f)); }
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return in(f)->pMethods->xRead(in(f), p, n, o); }
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  return in(f)->pMethods->xWrite(in(f), p, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 n) { return in(f)->pMethods->xTruncate(in(f), n); }
// Notes the kind before forwarding, so the list shows the order in which SQLite asked for syncs.
// The real sync still runs and its result is returned.
int xSync(sqlite3_file* f, int flags) {
  syncs.push_back(of(f)->kind);
  return in(f)->pMethods->xSync(in(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* n) { return in(f)->pMethods->xFileSize(in(f), n); }
int xLock(sqlite3_file* f, int l) { return in(f)->pMethods->xLock(in(f), l); }
int xUnlock(sqlite3_file* f, int l) { return in(f)->pMethods->xUnlock(in(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* r) { return in(f)->pMethods->xCheckReservedLock(in(f), r); }
int xFileControl(sqlite3_file* f, int op, void* a) { return in(f)->pMethods->xFileControl(in(f), op, a); }
int xSectorSize(sqlite3_file* f) { return in(f)->pMethods->xSectorSize(in(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return in(f)->pMethods->xDeviceCharacteristics(in(f)); }
int xShmMap(sqlite3_file* f, int i, int sz, int ext, void volatile** p) {
  return in(f)->pMethods->xShmMap(in(f), i, sz, ext, p);
}
int xShmLock(sqlite3_file* f, int o, int n, int fl) { return in(f)->pMethods->xShmLock(in(f), o, n, fl); }
void xShmBarrier(sqlite3_file* f) { in(f)->pMethods->xShmBarrier(in(f)); }
int xShmUnmap(sqlite3_file* f, int d) { return in(f)->pMethods->xShmUnmap(in(f), d); }
int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return in(f)->pMethods->xFetch(in(f), o, n, p); }
int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return in(f)->pMethods->xUnfetch(in(f), o, p); }

// The leading 3 is the interface version, which tells SQLite that the shared memory and fetch
// entries exist too; the wrapped files must provide them as well. Entries are matched by position,
// so their order must follow sqlite3_io_methods.
const sqlite3_io_methods kMethods = {
    3,         xClose,      xRead,      xWrite,      xTruncate,  xSync,
    xFileSize, xLock,       xUnlock,    xCheckReservedLock,     xFileControl, xSectorSize,
    xDeviceCharacteristics, xShmMap,    xShmLock,    xShmBarrier, xShmUnmap,  xFetch,
    xUnfetch,
};

// Opens the real file in the rear part of the block, then labels it by its role and installs the
// counting methods.
int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  CountingFile* file = of(f);
  // SQLite calls xClose after a failed open if this pointer is set, so it stays null until the
  // inner file is open.
  file->base.pMethods = nullptr;
  int rc = real->xOpen(real, name, file->inner(), flags, outFlags);
  if (rc != SQLITE_OK || !file->inner()->pMethods) return rc;
  // SQLite marks each open with the type of file. A write-ahead log would fall under Other, so a
  // store using one would fail the journal check.
  file->kind = flags & SQLITE_OPEN_MAIN_DB        ? Synced::Database
               : flags & SQLITE_OPEN_MAIN_JOURNAL ? Synced::Journal
                                                  : Synced::Other;
  file->base.pMethods = &kMethods;
  return SQLITE_OK;
}
// The forwarders below pass real, not the VFS they were called with, because the real functions
// may read their own VFS's pAppData.
int xDelete(sqlite3_vfs*, const char* n, int d) { return real->xDelete(real, n, d); }
int xAccess(sqlite3_vfs*, const char* n, int fl, int* r) { return real->xAccess(real, n, fl, r); }
int xFullPathname(sqlite3_vfs*, const char* n, int sz, char* out) { return real->xFullPathname(real, n, sz, out); }
void* xDlOpen(sqlite3_vfs*, const char* n) { return real->xDlOpen(real, n); }
void xDlError(sqlite3_vfs*, int n, char* m) { real->xDlError(real, n, m); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* s))(void) { return real->xDlSym(real, h, s); }
void xDlClose(sqlite3_vfs*, void* h) { real->xDlClose(real, h); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return real->xRandomness(real, n, out); }
int xSleep(sqlite3_vfs*, int us) { return real->xSleep(real, us); }
int xCurrentTime(sqlite3_vfs*, double* t) { return real->xCurrentTime(real, t); }
int xGetLastError(sqlite3_vfs*, int n, char* m) { return real->xGetLastError(real, n, m); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return real->xCurrentTimeInt64(real, t); }

// Made the default VFS for the life of a test, then the real one is again.
class CountingVfs {
 public:
  CountingVfs() {
    real = sqlite3_vfs_find(nullptr);
    // Starting from a copy keeps settings such as the longest path name; the lines below then
    // replace the identity and the callbacks.
    vfs_ = *real;
    // Version 2 covers xCurrentTimeInt64 but not the system call hooks of version 3, which are not
    // wrapped.
    vfs_.iVersion = 2;
    // Room for both parts of the block; with less, the real VFS would write past its end.
    vfs_.szOsFile = static_cast<int>(sizeof(CountingFile)) + real->szOsFile;
    vfs_.zName = "relayhaul-counting";
    vfs_.pAppData = nullptr;
    vfs_.xOpen = xOpen;
    vfs_.xDelete = xDelete;
    vfs_.xAccess = xAccess;
    vfs_.xFullPathname = xFullPathname;
    vfs_.xDlOpen = xDlOpen;
    vfs_.xDlError = xDlError;
    vfs_.xDlSym = xDlSym;
    vfs_.xDlClose = xDlClose;
    vfs_.xRandomness = xRandomness;
    vfs_.xSleep = xSleep;
    vfs_.xCurrentTime = xCurrentTime;
    vfs_.xGetLastError = xGetLastError;
    vfs_.xCurrentTimeInt64 = xCurrentTimeInt64;
    // The 1 makes this the default, so a store that opens its database without naming a VFS is
    // counted.
    sqlite3_vfs_register(&vfs_, 1);
    syncs.clear();
  }
  ~CountingVfs() {
    // Unregistered first, because SQLite keeps the address of vfs_ and the memory is about to go.
    // That same address is why copying is deleted.
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real, 1);
  }
  CountingVfs(const CountingVfs&) = delete;
  CountingVfs& operator=(const CountingVfs&) = delete;

 private:
  sqlite3_vfs vfs_{};
};

struct Folder {
  // The process id keeps test processes running side by side apart. The constructor clears
  // leftovers of an earlier process with the same id.
  fs::path path = fs::temp_directory_path() / ("relayhaul-sync-" + std::to_string(getpid()));
  Folder() { fs::remove_all(path); }
  ~Folder() { fs::remove_all(path); }
};

TEST(StoreDurability, EveryWriteSyncsItsJournalThenTheDatabase) {
  Folder dir;
  // Declared before the store, so it is destroyed after it: the database must be closed while its
  // VFS still exists.
  CountingVfs vfs;
  engine::Log log;
  auto store = engine::Store::open(dir.path, log);
  ASSERT_TRUE(store);
  store->setInt("warm-up", 1);  // the first write makes the table and the journal
  struct Write {
    const char* what;
    void (*write)(engine::Store&);
  };
  const Write writes[] = {
      {"a new int", [](engine::Store& s) { s.setInt("Level", 2); }},
      {"the same key again", [](engine::Store& s) { s.setInt("Level", 3); }},
      {"a float", [](engine::Store& s) { s.setFloat("musicVolume", 0.5f); }},
      {"a key changing kind", [](engine::Store& s) { s.setFloat("Level", 3.5f); }},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    syncs.clear();
    w.write(*store);
    // The second search starts at the journal's position, so order counts: Journal, Database
    // passes, while Database, Journal does not.
    const auto journal = std::find(syncs.begin(), syncs.end(), Synced::Journal);
    EXPECT_NE(journal, syncs.end()) << "the journal was never synced";
    EXPECT_NE(std::find(journal, syncs.end(), Synced::Database), syncs.end())
        << "the database was not synced after its journal";
  }
  EXPECT_EQ(store->getFloat("Level"), 3.5f);
}

}  // namespace
