// The browser build played in headless Chromium as a player would: taps where the
// buttons are drawn, a finger held on the gas pedal, the device tilted, the page
// reloaded and the browser restarted on the same profile, a second tab, autoplay.
// Usage: node web_test.mjs DIST OUT_DIR  (run by scripts/web/test.sh)
import {launchBrowser, serve, openGame, cmd, dump, objectOf, tapObject, until, sleep,
  variety} from './web_driver.mjs';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [dist, out] = process.argv.slice(2);
fs.mkdirSync(out, {recursive: true});
const server = await serve(dist);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'relayhaul-web-profile-'));
let failures = 0;
let browser = await launchBrowser(profile);

// RELAYHAUL_WEB_ONLY=WORD runs only the cases whose name holds WORD.
const only = process.env.RELAYHAUL_WEB_ONLY || '';
async function check(name, body) {
  if (only && !name.includes(only)) return;
  const started = Date.now();
  try {
    await body();
    console.log(`PASS ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failures++;
    console.log(`FAIL ${name}: ${e.stack || e}`);
  }
  // A page left open holds the game's lock: the next case would be refused. A blank
  // page stays, so the browser always has a target to open the next page from.
  // A page the case already closed may vanish while it is listed: that is not a fault.
  try {
    const blank = await browser.newPage();
    for (const page of await browser.pages()) if (page !== blank) await page.close().catch(() => {});
  } catch (e) {
    console.log(`  (cleanup after "${name}": ${e.message})`);
  }
}
const prefs = async (page) => (await dump(page)).prefs;

await check('the menu is drawn, consent and Play are tapped, level 1 is chosen', async () => {
  const page = await openGame(browser, server.url + '?jsonl=1');
  await cmd(page, 'wait 1');
  const shot = await page.screenshot({type: 'png'});
  fs.writeFileSync(path.join(out, 'menu.png'), shot);
  const lines = await cmd(page, 'screenshot menu.png');
  const png = lines.find((l) => l.kind === 'screenshot');
  if (!png || !png.png.startsWith('data:image/png;base64,')) throw new Error('no PNG line: ' + JSON.stringify(lines));
  const v = await variety(page, png.png);
  if (v < 50) throw new Error(`the menu looks blank (${v} colours)`);
  await tapObject(page, 'AcceptButton');
  await until(page, async () => !(await objectOf(page, 'PolicyPanel'))?.screen, 'the policy panel closes');
  if ((await prefs(page)).Policy !== 1) throw new Error('consent not stored');
  await tapObject(page, 'PlayButton');
  await until(page, async () => (await dump(page)).scene === '1_Levels', 'the level selection', 20);
  await cmd(page, 'wait 1');
  await tapObject(page, 'PlayLevel1');
  await until(page, async () => (await dump(page)).scene === '2_GamePlay', 'level 1 starts', 30);
  await page.close();
});

await check('level 1 is driven forward by a finger held on the gas pedal', async () => {
  const page = await openGame(browser, server.url + '?scene=2_GamePlay');
  await cmd(page, 'ads fill off');
  await cmd(page, 'wait 1.5');
  const gas = (await objectOf(page, 'Gas')).screen;
  const before = (await objectOf(page, 'Player_Truck')).position;
  const session = page.relayhaulSession;
  const at = {x: (gas[0] + gas[2]) / 2, y: (gas[1] + gas[3]) / 2, id: 7};
  await session.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [at]});
  await cmd(page, 'wait 3');
  const truck = await objectOf(page, 'Player_Truck');
  await session.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  const moved = Math.hypot(truck.position[0] - before[0], truck.position[2] - before[2]);
  fs.writeFileSync(path.join(out, 'driving.png'), await page.screenshot({type: 'png'}));
  if (!(truck.speed > 5 && moved > 2)) throw new Error(`speed ${truck.speed} km/h, moved ${moved} m`);
  await page.close();
});

await check('tilting the device steers the truck in tilt mode', async () => {
  const page = await openGame(browser, server.url + '?scene=2_GamePlay', {gamma: 0});
  const session = page.relayhaulSession;
  await cmd(page, 'ads fill off');
  await cmd(page, 'wait 1.5');
  await tapObject(page, 'Pause');
  await cmd(page, 'wait 1.2');
  await tapObject(page, 'Pause_menu/Tilt');
  await cmd(page, 'wait 1.5');
  if (!(await dump(page)).game.tilt) throw new Error('tilt mode not chosen');
  const yaw = async () => (await objectOf(page, 'Player_Truck')).rotation[1];
  const turn = async (gamma) => {
    await session.send('DeviceOrientation.setDeviceOrientationOverride', {alpha: 0, beta: 0, gamma});
    await cmd(page, 'drive 1 0 0');
    const start = await yaw();
    await cmd(page, 'wait 2.5');
    let d = (await yaw()) - start;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
  };
  const right = await turn(35);
  const left = await turn(-35);
  fs.writeFileSync(path.join(out, 'tilt.png'), await page.screenshot({type: 'png'}));
  if (!(Math.abs(right) > 4 && Math.abs(left) > 4 && Math.sign(right) !== Math.sign(left)))
    throw new Error(`turned ${right} then ${left} degrees`);
  await page.close();
});

await check('the settings screen shows "low" graphics on SwiftShader until the player chooses', async () => {
  const page = await openGame(browser, server.url);
  await cmd(page, 'wait 1.5');
  if ((await objectOf(page, 'PolicyPanel'))?.screen) await cmd(page, 'press AcceptButton');
  await cmd(page, 'press SettingsButton');
  await cmd(page, 'wait 0.5');
  const shown = (await dump(page)).settingsScreen;
  if (!shown || shown.graphics !== 'low' || shown.antialiasing !== false)
    throw new Error('settings screen: ' + JSON.stringify(shown));
  await page.close();
});

await check('a second tab is refused while the game is open', async () => {
  const first = await openGame(browser, server.url);
  const second = await browser.newPage();
  await second.goto(server.url);
  await second.waitForFunction(() => window.relayhaul && window.relayhaul.refused, {timeout: 20000});
  const text = await second.$eval('#message', (e) => e.textContent);
  if (!/already open/.test(text)) throw new Error('says: ' + text);
  await second.close();
  await first.close();
});

await check('a second visit plays offline', async () => {
  const page = await openGame(browser, server.url);
  await page.waitForFunction(async () => {
    const r = await navigator.serviceWorker.ready;
    return r.active && r.active.state === 'activated' && (await caches.keys()).length > 0;
  }, {timeout: 60000});
  await page.setOfflineMode(true);
  try {
    await page.reload();
    await page.waitForFunction(() => window.relayhaul && window.relayhaul.ready, {timeout: 120000});
    if ((await dump(page)).scene !== '0_MainMenu') throw new Error('offline, the menu did not start');
  } finally {
    await page.setOfflineMode(false);
  }
});

await check('a bad line is a clear error line; a crash says so and the saved progress survives it', async () => {
  const page = await openGame(browser, server.url + '?jsonl=1');
  const bad = await cmd(page, 'drive fast');
  if (!(bad.length === 1 && bad[0].kind === 'error' && /drive/.test(bad[0].text)))
    throw new Error('bad line gave ' + JSON.stringify(bad));
  const saved = [];
  page.on('console', (m) => { if (m.text().includes('"event":"saved"')) saved.push(m.text()); });
  await cmd(page, 'prefs set Level int 3');
  // The browser's storage answers in its own time: a slow machine takes longer than a
  // few frames.
  await until(page, async () => saved.length > 0, 'the write reported saved', 30);
  await page.evaluate(() => setTimeout(() => abort('a test crash'), 0));
  await page.waitForFunction(() => /stopped because of an error/.test(document.getElementById('message').textContent));
  await Promise.all([page.waitForNavigation(), page.click('#action')]);
  await page.waitForFunction(() => window.relayhaul && window.relayhaul.ready, {timeout: 120000});
  if ((await prefs(page)).Level !== 3) throw new Error('progress lost in the crash');
  await cmd(page, 'quit');
  await page.waitForFunction(() => window.relayhaul.ended === 0);
  await cmd(page, 'prefs set Level int 1').then((l) => { if (l[0].kind !== 'error') throw new Error('ran after quit'); });
});

await check('no WebGL2, a failed download and refused storage each say so on the page', async () => {
  const noGl = await browser.newPage();
  await noGl.evaluateOnNewDocument(() => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
    };
  });
  await noGl.goto(server.url);
  await noGl.waitForFunction(() => /needs WebGL2/.test(document.getElementById('message').textContent));
  await noGl.close();

  const broken = await browser.newPage();
  await broken.setRequestInterception(true);
  broken.on('request', (r) => (r.url().endsWith('.data') ? r.abort() : r.continue()));
  // The service worker would answer from its cache: this page must meet the network.
  await broken.setBypassServiceWorker(true);
  await broken.goto(server.url);
  await broken.waitForFunction(() => /download failed|could not start/i.test(document.getElementById('message').textContent),
    {timeout: 60000});
  if (await broken.$eval('#action', (b) => b.hidden || b.textContent !== 'Retry')) throw new Error('no retry button');
  await broken.close();

  const noStore = await browser.newPage();
  await noStore.evaluateOnNewDocument(() => {
    Object.defineProperty(window, 'indexedDB', {get: () => undefined});
  });
  await noStore.goto(server.url + '?jsonl=1');
  await noStore.waitForFunction(() => window.relayhaul && window.relayhaul.ready, {timeout: 120000});
  await cmd(noStore, 'wait 0.5');
  const notice = await noStore.$eval('#notice', (e) => e.textContent);
  if (!/Saving is off/.test(notice)) throw new Error('notice: ' + notice);
  await cmd(noStore, 'prefs set Level int 2');
  if ((await prefs(noStore)).Level !== 2) throw new Error('the game does not play on with saving off');
  await noStore.close();
});

await check('autoplay completes level 1, and the unlocked level survives a reload and a restart', async () => {
  const page = await openGame(browser, server.url + '?jsonl=1&autoplay=1&scene=2_GamePlay&dt=0.05');
  const saved = [];
  let done = null;
  page.on('console', (m) => {
    try {
      const l = JSON.parse(m.text());
      if (l.kind === 'event' && l.event === 'saved') saved.push(l.frame);
      if (l.kind === 'autoplay' && l.event === 'done') done = l;
      if (l.kind === 'autoplay' && l.text) console.log('  autoplay: ' + l.text);
    } catch (e) { /* not a line of the session */ }
  });
  const deadline = Date.now() + 8 * 60 * 1000;
  while (!done && Date.now() < deadline) await sleep(500);
  if (!done) throw new Error('autoplay did not finish');
  if (done.exitCode !== 0) throw new Error('autoplay exit code ' + done.exitCode);
  const lastSaved = () => saved.length && saved[saved.length - 1] >= done.frame;
  const waitSaved = Date.now() + 10000;
  while (!lastSaved() && Date.now() < waitSaved) await sleep(100);
  await page.reload();
  await page.waitForFunction(() => window.relayhaul && window.relayhaul.ready, {timeout: 60000});
  const after = await prefs(page);
  if (!(after.Level >= 2)) throw new Error('after reload: ' + JSON.stringify(after));
  await page.close();
  await browser.close();
  browser = await launchBrowser(profile);
  const again = await openGame(browser, server.url);
  const restarted = await prefs(again);
  if (!(restarted.Level >= 2)) throw new Error('after restart: ' + JSON.stringify(restarted));
  fs.writeFileSync(path.join(out, 'restarted.png'), await again.screenshot({type: 'png'}));
  await again.close();
});

await browser.close();
server.stop();
fs.rmSync(profile, {recursive: true, force: true});
console.log(failures ? `${failures} web test(s) failed` : 'all web tests passed');
process.exit(failures ? 1 : 0);
