// Frames per second of the browser build at 1280x720 while level 1 is driven, the
// page's main-thread busy share, and where the CPU time of a frame goes: the page's
// process (our wasm, the page's JS, the compositor) against the GPU process (WebGL
// rasterised by SwiftShader), in headless Chromium. Not a test: it prints figures. It
// refuses to report when it did not measure what it names (the level not running, the
// truck not moving, the canvas another size, no GPU process found).
// Usage: node fps_bench.mjs DIST [SECONDS]
// RELAYHAUL_BENCH_SETTINGS='{"graphics":"low"}' plays with those settings, stored
// beforehand as a player's choice (the same file the settings screen writes).
import {launchBrowser, serve, openGame, dump, objectOf, sleep} from '../../tests/web/web_driver.mjs';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [dist, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg || 10);
const settings = process.env.RELAYHAUL_BENCH_SETTINGS ? JSON.parse(process.env.RELAYHAUL_BENCH_SETTINGS) : null;
const ticks = 100;  // clock ticks a second in /proc (USER_HZ)

// Chromium's processes under the browser's, by type, with their CPU time in ms.
function processTimes(rootPid) {
  const children = new Map();
  const stats = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const pid = Number(name), ppid = Number(fields[1]);
      stats.set(pid, (Number(fields[11]) + Number(fields[12])) * 1000 / ticks);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(pid);
    } catch { /* gone meanwhile */ }
  }
  const byType = {};
  const walk = (pid) => {
    let type = 'browser';
    try {
      const m = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'));
      if (m) type = m[1];
    } catch { return; }
    byType[type] = (byType[type] || 0) + (stats.get(pid) || 0);
    for (const c of children.get(pid) || []) walk(c);
  };
  walk(rootPid);
  return byType;
}

const server = await serve(dist);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'relayhaul-web-bench-'));
const browser = await launchBrowser(profile);
let code = 0;
try {
  if (settings) {
    // Written into the save folder and kept in the browser's storage, then read by a
    // fresh page as a player's earlier choice.
    const page = await openGame(browser, server.url);
    const saved = page.evaluate(() => new Promise((resolve) => {
      window.relayhaul.onLine((text) => { if (text.includes('"event":"saved"')) resolve(); });
    }));
    await page.evaluate((text) => {
      Module.FS.mkdirTree('/save/config/relayhaul');
      Module.FS.writeFile('/save/config/relayhaul/settings.json', text);
    }, JSON.stringify(settings));
    await saved;
    await page.close();
  }
  // The autopilot drives level 1 as a player would (the road, its turns, the gate).
  // From the main menu (a fresh store): consent, level selection, then level 1.
  const page = await openGame(browser, server.url + '?autoplay=1');
  const session = page.relayhaulSession;
  for (let i = 0; i < 120 && (await dump(page)).scene !== '2_GamePlay'; i++) await sleep(500);
  await sleep(5000);  // on the road, shaders and meshes warm
  await session.send('Performance.enable');
  const metric = async (name) =>
    (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const rootPid = browser.process().pid;
  const busy0 = await metric('TaskDuration');
  const cpu0 = processTimes(rootPid);
  const gameFrames0 = (await dump(page, 'Player_Truck')).frame;
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const t1 = Date.now();
  const busy1 = await metric('TaskDuration');
  const cpu1 = processTimes(rootPid);
  const state = await dump(page, 'Player_Truck');
  const gameFrames1 = state.frame;
  const car = await objectOf(page, 'Player_Car');
  const truck = state.objects[0].speed >= car.speed ? state.objects[0] : car;
  const size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
  const scene = state.scene;
  const wall = (t1 - t0) / 1000;
  const frames = gameFrames1 - gameFrames0;
  const fps = frames / wall;
  const busyShare = (busy1 - busy0) / wall;
  const perFrame = (type) => Math.round(((cpu1[type] || 0) - (cpu0[type] || 0)) / frames * 10) / 10;
  const problems = [];
  if (scene !== '2_GamePlay') problems.push('scene ' + scene);
  if (!(truck.speed > 5)) problems.push('the driven vehicle at ' + truck.speed + ' km/h');
  if (size[0] !== 1280 || size[1] !== 720) problems.push('canvas ' + size.join('x'));
  if (!(cpu1['gpu-process'] > cpu0['gpu-process'])) problems.push('no GPU process at work');
  if (problems.length) {
    console.log('benchmark invalid: ' + problems.join(', '));
    code = 1;
  } else {
    console.log(JSON.stringify({bench: 'web_level1_drive', width: size[0], height: size[1],
      settings: settings || undefined,
      seconds: wall, fps: Math.round(fps * 10) / 10, mainThreadBusy: Math.round(busyShare * 1000) / 1000,
      busyMsPerFrame: Math.round((busy1 - busy0) / frames * 10000) / 10,
      // CPU ms a frame, over all of each process's threads.
      gpuProcessMsPerFrame: perFrame('gpu-process'), pageProcessMsPerFrame: perFrame('renderer'),
      speedKmh: Math.round(truck.speed), cpus: os.availableParallelism ? os.availableParallelism() : os.cpus().length}));
  }
} finally {
  await browser.close();
  server.stop();
  fs.rmSync(profile, {recursive: true, force: true});
}
process.exit(code);
