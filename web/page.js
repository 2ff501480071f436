// The page around the game: checks, loading, the testing hooks (window.relayhaul),
// links, sensors' permission, fullscreen, and the messages for what can go wrong.
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  const mirror = params.get('jsonl') === '1';
  const overlay = document.getElementById('overlay');
  const fill = document.getElementById('fill');
  const message = document.getElementById('message');
  const action = document.getElementById('action');
  const notice = document.getElementById('notice');
  const canvas = document.getElementById('canvas');
  let started = false;  // main() has run: failures from now on are crashes
  let failed = false;

  function say(text, button, onClick) {
    overlay.classList.remove('gone');
    document.getElementById('bar').hidden = true;
    message.textContent = text;
    action.hidden = !button;
    if (button) {
      action.textContent = button;
      action.onclick = onClick;
    }
  }
  function fail(text, button) {
    if (failed) return;
    failed = true;
    say(text, button, () => location.reload());
    console.error('relayhaul: ' + text);
  }
  function note(text) {
    notice.textContent = text;
    notice.classList.remove('gone');
    clearTimeout(note.timer);
    note.timer = setTimeout(() => notice.classList.add('gone'), 6000);
  }

  // The testing contract: every line of the session, and commands between frames.
  const waiting = new Map();  // command id -> resolve
  const early = [];           // commands sent before the game is ready
  let nextId = 1;
  const listeners = [];
  const api = {
    ready: false,
    ended: null,  // the exit code once the game has ended
    // Runs one scripted-session line before the next frame; resolves with its lines.
    command(line) {
      return new Promise((resolve) => {
        const id = nextId++;
        waiting.set(id, resolve);
        if (api.ready) send(id, String(line));
        else early.push([id, String(line)]);
      });
    },
    onLine(fn) { listeners.push(fn); },
  };
  window.relayhaul = api;
  function send(id, line) {
    if (api.ended !== null) {
      done(id, '[{"kind":"error","text":"the session has ended"}]');
      return;
    }
    Module.ccall('relayhaul_web_command', null, ['number', 'string'], [id, line]);
  }
  function done(id, lines) {
    const resolve = waiting.get(id);
    waiting.delete(id);
    if (resolve) resolve(JSON.parse(lines));
  }

  // Sensors: where the browser wants a permission, it is asked at the next tap.
  let askSensors = false;
  function onGesture() {
    if (askSensors) {
      askSensors = false;
      for (const E of [window.DeviceOrientationEvent, window.DeviceMotionEvent]) {
        if (E && typeof E.requestPermission === 'function') {
          E.requestPermission().then((answer) => {
            if (answer !== 'granted') note('Tilt needs the motion sensors; steer with the keys instead.');
          }).catch(() => {});
        }
      }
    }
    const audio = Module.SDL2 && Module.SDL2.audioContext;
    if (audio && audio.state === 'suspended') audio.resume();
  }
  // Fullscreen and landscape at the first tap, where the browser allows them.
  let firstTap = true;
  function onTap() {
    if (!firstTap) return;
    firstTap = false;
    const root = document.documentElement;
    if (root.requestFullscreen && !document.fullscreenElement) {
      root.requestFullscreen({navigationUI: 'hide'}).then(() => {
        if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape');
      }).catch(() => {});
    }
  }
  for (const type of ['touchend', 'mouseup', 'keydown']) document.addEventListener(type, onGesture, true);
  document.addEventListener('touchend', onTap, true);
  // No page scrolling, pinch zoom or double-tap zoom while playing.
  for (const type of ['touchmove', 'gesturestart', 'gesturechange', 'dblclick'])
    document.addEventListener(type, (e) => e.preventDefault(), {passive: false});

  const page = {
    line(text) {
      if (mirror) console.log(text);
      for (const fn of listeners) fn(text);
    },
    commandDone: done,
    openUrl(url) {
      // Links open in a new tab; the game keeps running in this one.
      const w = window.open(url, '_blank', 'noopener');
      if (!w && !/^[a-z]+:\/\//i.test(url)) note('Open ' + new URL(url, location.href).href + ' to read it.');
    },
    wantSensors() {
      askSensors = [window.DeviceOrientationEvent, window.DeviceMotionEvent]
        .some((E) => E && typeof E.requestPermission === 'function');
    },
    ready() {
      api.ready = true;
      api.readyAt = performance.now();  // ms from the navigation to the first frame
      overlay.classList.add('gone');
      canvas.focus();
      for (const [id, line] of early.splice(0)) send(id, line);
    },
    ended(code) {
      api.ended = code;
      say('Relay Haul has closed.', 'Play again', () => location.reload());
    },
    storageRefused(why) {
      console.warn('relayhaul: storage refused (' + why + ')');
      note('Saving is off: this browser does not let the game keep data here. Progress lasts until the page closes.');
    },
  };

  function webgl2() {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch (e) {
      return false;
    }
  }

  function progress(text) {
    const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
    if (m) {
      fill.style.width = Math.min(100, 100 * Number(m[1]) / Math.max(1, Number(m[2]))) + '%';
      message.textContent = 'Loading the game… ' + Math.round(Number(m[2]) / 1048576 * 10) / 10 + ' MB';
    } else if (text) {
      message.textContent = 'Starting…';
    }
  }

  function args() {
    const out = [];
    if (params.get('scene')) out.push('--scene', params.get('scene'));
    if (params.get('dt')) out.push('--dt', params.get('dt'));
    if (params.get('seed')) out.push('--seed', params.get('seed'));
    if (params.get('autoplay') === '1') out.push('--autoplay');
    return out;
  }

  function load() {
    window.Module = {
      canvas: canvas,
      arguments: args(),
      relayhaulPage: page,
      print: (t) => console.log(mirror ? JSON.stringify({kind: 'stdout', text: t}) : t),
      printErr: (t) => console.warn(t),
      setStatus: progress,
      preRun: [],
      onRuntimeInitialized: () => { started = true; },
      onAbort: (what) => {
        if (started) fail('Relay Haul stopped because of an error (' + what + '). Your saved progress is kept.', 'Reload');
        else fail('The game could not start: ' + what, 'Retry');
      },
    };
    const script = document.createElement('script');
    script.src = 'relayhaul.js';
    script.onerror = () => fail('Could not download relayhaul.js. Check the connection and try again.', 'Retry');
    document.body.appendChild(script);
  }

  window.addEventListener('error', (e) => {
    const what = (e.message || (e.error && e.error.message) || 'unknown error');
    if (e.target && e.target !== window) return;  // a resource: handled where it loads
    if (started) fail('Relay Haul stopped because of an error (' + what + '). Your saved progress is kept.', 'Reload');
    else if (/network|download|fetch|404|Not Found/i.test(what)) fail('A download failed: ' + what + '.', 'Retry');
    else fail('The game could not start: ' + what, 'Retry');
  });
  window.addEventListener('unhandledrejection', (e) => {
    const what = String(e.reason && (e.reason.message || e.reason));
    if (!started) fail('A download failed: ' + what + '.', 'Retry');
  });

  if (!webgl2()) {
    fail('Relay Haul needs WebGL2, which this browser does not offer (or has turned off). ' +
         'Try a recent Chrome, Firefox, Edge or Safari.', null);
    return;
  }
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
  // One game per browser: the second tab holds off while the first has the lock. A
  // reload's old page lets go as it unloads, so a busy lock is tried a few times first.
  function lockThenLoad(triesLeft) {
    navigator.locks.request('relayhaul-game', {ifAvailable: true}, (lock) => {
      if (!lock) {
        if (triesLeft > 0) {
          setTimeout(() => lockThenLoad(triesLeft - 1), 500);
          return undefined;
        }
        api.refused = true;
        fail('Relay Haul is already open in another tab or window. Close it there, then reload this page.', 'Reload');
        return undefined;
      }
      load();
      return new Promise(() => {});  // held for the life of the page
    });
  }
  if (navigator.locks && navigator.locks.request) lockThenLoad(3);
  else load();
})();
