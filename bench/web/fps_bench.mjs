// Frames per second of the browser build at 1280x720 while level 1 is driven, and the
// page's main-thread busy share, in headless Chromium (SwiftShader). Not a test: it
// prints figures. It refuses to report when it did not measure what it names (the
// level not running, the truck not moving, the canvas another size).
// Usage: node fps_bench.mjs DIST [SECONDS]
import {launchBrowser, serve, openGame, dump, objectOf, sleep} from '../../tests/web/web_driver.mjs';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [dist, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg || 10);
const server = await serve(dist);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'relayhaul-web-bench-'));
const browser = await launchBrowser(profile);
let code = 0;
try {
  // The autopilot drives level 1 as a player would (the road, its turns, the gate).
  // From the main menu (a fresh store): consent, level selection, then level 1.
  const page = await openGame(browser, server.url + '?autoplay=1');
  const session = page.relayhaulSession;
  for (let i = 0; i < 120 && (await dump(page)).scene !== '2_GamePlay'; i++) await sleep(500);
  await sleep(5000);  // on the road, shaders and meshes warm
  await session.send('Performance.enable');
  const metric = async (name) =>
    (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const busy0 = await metric('TaskDuration');
  const gameFrames0 = (await dump(page, 'Player_Truck')).frame;
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const t1 = Date.now();
  const busy1 = await metric('TaskDuration');
  const state = await dump(page, 'Player_Truck');
  const gameFrames1 = state.frame;
  const car = await objectOf(page, 'Player_Car');
  const truck = state.objects[0].speed >= car.speed ? state.objects[0] : car;
  const size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
  const scene = state.scene;
  const wall = (t1 - t0) / 1000;
  const fps = (gameFrames1 - gameFrames0) / wall;
  const busyShare = (busy1 - busy0) / wall;
  const problems = [];
  if (scene !== '2_GamePlay') problems.push('scene ' + scene);
  if (!(truck.speed > 5)) problems.push('the driven vehicle at ' + truck.speed + ' km/h');
  if (size[0] !== 1280 || size[1] !== 720) problems.push('canvas ' + size.join('x'));
  if (problems.length) {
    console.log('benchmark invalid: ' + problems.join(', '));
    code = 1;
  } else {
    console.log(JSON.stringify({bench: 'web_level1_drive', width: size[0], height: size[1],
      seconds: wall, fps: Math.round(fps * 10) / 10, mainThreadBusy: Math.round(busyShare * 1000) / 1000,
      busyMsPerFrame: Math.round((busy1 - busy0) / (gameFrames1 - gameFrames0) * 10000) / 10,
      speedKmh: Math.round(truck.speed), cpus: os.availableParallelism ? os.availableParallelism() : os.cpus().length}));
  }
} finally {
  await browser.close();
  server.stop();
  fs.rmSync(profile, {recursive: true, force: true});
}
process.exit(code);
