// Shared by the web tests and the benchmark: the server, Chromium, and the game's
// testing contract (window.relayhaul.command) as promises.
import {spawn} from 'node:child_process';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const require = createRequire(process.env.RELAYHAUL_NODE_TOOLS + '/');
const puppeteer = require('puppeteer-core');
const here = path.dirname(fileURLToPath(import.meta.url));

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function serve(dist) {
  const child = spawn('python3', [path.join(here, '../../scripts/web/serve.py'), dist, '0'],
    {stdio: ['ignore', 'pipe', 'inherit'], env: {...process.env, RELAYHAUL_SERVE_QUIET: '1'}});
  const url = await new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      const m = /(http:\/\/\S+)/.exec(String(d));
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error('server exited ' + code)));
  });
  return {url, stop: () => child.kill()};
}

export async function launchBrowser(profile, extra = []) {
  const args = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--ignore-gpu-blocklist', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--autoplay-policy=no-user-gesture-required',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows', '--window-size=1280,720', ...extra];
  if (process.geteuid && process.geteuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: process.env.RELAYHAUL_CHROMIUM || '/usr/lib/chromium/chromium',
    headless: true, userDataDir: profile, args, defaultViewport: null, protocolTimeout: 600000});
}

// A page of the game with touch emulated, at 1280x720, ready for commands. With
// `orientation`, the device's orientation sensor reads that before the page loads.
export async function openGame(browser, url, orientation) {
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 720, hasTouch: true});
  const session = await page.createCDPSession();
  page.relayhaulSession = session;  // one session for every override: a second one clashes
  await session.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
  if (orientation)
    await session.send('DeviceOrientation.setDeviceOrientationOverride',
      {alpha: 0, beta: orientation.beta || 0, gamma: orientation.gamma || 0});
  page.on('pageerror', (e) => console.log('  page error: ' + e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.relayhaul && window.relayhaul.ready, {timeout: 120000});
  return page;
}

export const cmd = (page, line) => page.evaluate((l) => window.relayhaul.command(l), line);

export async function dump(page, selector) {
  const lines = await cmd(page, selector ? 'dump ' + selector : 'dump');
  const state = lines.find((l) => l.kind === 'state');
  if (!state) throw new Error('no state for dump ' + (selector || '') + ': ' + JSON.stringify(lines));
  return state;
}

export async function objectOf(page, selector) {
  const lines = await cmd(page, 'dump ' + selector);
  const state = lines.find((l) => l.kind === 'state');
  return state && state.objects && state.objects[0];
}

// A tap (touch down and up) at the middle of the object as the game draws it.
export async function tapObject(page, selector) {
  const o = await objectOf(page, selector);
  if (!o || !o.screen) throw new Error(selector + ' is not on screen');
  const dpr = await page.evaluate(() => window.devicePixelRatio);
  await page.touchscreen.tap((o.screen[0] + o.screen[2]) / 2 / dpr, (o.screen[1] + o.screen[3]) / 2 / dpr);
  await cmd(page, 'frames 2');
}

export async function until(page, test, what, seconds = 10) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    if (await test()) return;
    await cmd(page, 'wait 0.25');
  }
  throw new Error('timed out waiting for ' + what);
}

// How many distinct colours (in steps of 16) a PNG data URL shows.
export function variety(page, dataUrl) {
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 97) seen.add((d[i] >> 4) << 8 | (d[i + 1] >> 4) << 4 | (d[i + 2] >> 4));
    return seen.size;
  }, dataUrl);
}
