// The browser side of web_platform.h. The page (web/page.js) sets Module.relayhaulPage
// with its hooks; the save folder's bookkeeping lives in web_pre.js (Module.relayhaulSave).
mergeInto(LibraryManager.library, {
  relayhaul_js_print: function (line) {
    Module.relayhaulPage.line(UTF8ToString(line));
  },
  relayhaul_js_command_done: function (id, lines) {
    Module.relayhaulPage.commandDone(id, UTF8ToString(lines));
  },
  relayhaul_js_open_url: function (url) {
    Module.relayhaulPage.openUrl(UTF8ToString(url));
  },
  relayhaul_js_online: function () {
    return navigator.onLine === false ? 0 : 1;
  },
  relayhaul_js_screen_angle: function () {
    if (screen.orientation && typeof screen.orientation.angle === 'number') return screen.orientation.angle;
    return typeof window.orientation === 'number' ? window.orientation : 0;
  },
  relayhaul_js_want_sensors: function () {
    Module.relayhaulPage.wantSensors();
  },
  relayhaul_js_storage_after_frame: function () {
    Module.relayhaulSave.afterFrame();
  },
  relayhaul_js_storage_writes: function () {
    return Module.relayhaulSave.completed;
  },
  relayhaul_js_storage_refused: function () {
    return Module.relayhaulSave.refused ? 1 : 0;
  },
  relayhaul_js_page_ready: function () {
    Module.relayhaulPage.ready();
  },
  relayhaul_js_session_ended: function (code) {
    Module.relayhaulPage.ended(code);
  },
});
