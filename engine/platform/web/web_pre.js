// Runs before main(): the environment SDL and the game read, and the save folder
// (/save) kept in IndexedDB. main() waits until the saved files are read back.
Module.relayhaulSave = {
  dir: '/save',
  dirty: false,      // changed since the last write began
  writing: false,
  completed: 0,      // writes to IndexedDB that have finished
  refused: false,    // the browser refused its storage: saving is off
  changed: function (path) {
    if (typeof path === 'string' && path.indexOf('/save/') === 0) this.dirty = true;
  },
  afterFrame: function () {
    if (!this.dirty || this.writing || this.refused) return;
    this.dirty = false;
    this.writing = true;
    var save = this;
    FS.syncfs(false, function (err) {
      save.writing = false;
      if (err) {
        save.refuse('writing', err);
        return;
      }
      save.completed++;
    });
  },
  refuse: function (what, err) {
    if (this.refused) return;
    this.refused = true;
    Module.relayhaulPage.storageRefused(what + ': ' + (err && (err.message || err.name) || err));
  },
};

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  ENV.SDL_VIDEODRIVER = 'emscripten';
  ENV.SDL_AUDIODRIVER = 'emscripten';
  ENV.XDG_DATA_HOME = '/save';
  ENV.XDG_CONFIG_HOME = '/save/config';
  var save = Module.relayhaulSave;
  // Every change under /save marks it for the next write to IndexedDB: file writes,
  // truncation, renames (a damaged file moved aside) and removals.
  var wrap = function (name, pathOf) {
    var original = FS[name];
    FS[name] = function () {
      var result = original.apply(this, arguments);
      save.changed(pathOf.apply(null, arguments));
      return result;
    };
  };
  wrap('write', function (stream) { return stream && stream.path; });
  wrap('truncate', function (path) { return path; });
  wrap('ftruncate', function (fd) { var s = FS.getStream(fd); return s && s.path; });
  wrap('rename', function (from, to) { return to; });
  wrap('unlink', function (path) { return path; });
  wrap('mkdir', function (path) { return path; });
  FS.mkdir(save.dir);
  // Without IndexedDB the emscripten store aborts the whole runtime: the folder stays
  // in memory and saving is off.
  var idb = null;
  try {
    idb = window.indexedDB;
  } catch (e) { /* a browser that throws on access when storage is blocked */ }
  if (!idb) {
    save.refuse('opening', 'this browser offers no IndexedDB here');
    return;
  }
  try {
    FS.mount(IDBFS, {}, save.dir);
  } catch (e) {
    save.refuse('opening', e);
    return;
  }
  addRunDependency('relayhaul-save');
  FS.syncfs(true, function (err) {
    if (err) save.refuse('reading', err);
    removeRunDependency('relayhaul-save');
  });
  // Ask the browser to keep the storage under pressure where it offers that.
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function () {});
});
