// Frames per second of the browser build at 1280x720 while level 1 is driven, and the
// page's main-thread busy share, in headless Chromium (SwiftShader). Not a test: it
// prints figures. It refuses to report when it did not measure what it names (the
// level not running, the truck not moving, the canvas another size).
// Usage: node fps_bench.mjs DIST [SECONDS]
import {launchBrowser, serve, openGame, cmd, sleep} from '../../tests/web/web_driver.mjs';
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
  const page = await openGame(browser, server.url + '?scene=2_GamePlay');
  await cmd(page, 'ads fill off');
  await cmd(page, 'wait 1.5');
  await cmd(page, 'drive 1 0 0');
  await sleep(2000);  // up to speed, shaders and meshes warm
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const metric = async (name) =>
    (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const busy0 = await metric('TaskDuration');
  const gameFrames0 = (await cmd(page, 'dump Player_Truck'))[0].frame;
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const t1 = Date.now();
  const busy1 = await metric('TaskDuration');
  const lines = await cmd(page, 'dump Player_Truck');
  const gameFrames1 = lines[0].frame;
  const truck = lines[0].objects[0];
  const size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
  const scene = lines[0].scene;
  const wall = (t1 - t0) / 1000;
  const fps = (gameFrames1 - gameFrames0) / wall;
  const busyShare = (busy1 - busy0) / wall;
  const problems = [];
  if (scene !== '2_GamePlay') problems.push('scene ' + scene);
  if (!(truck.speed > 5)) problems.push('truck at ' + truck.speed + ' km/h');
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
