// Drives the demo's page in headless Chromium (through playwright-core) for
// the page tests and the page benchmark. Prints one record a line on stdout,
// its kind first and then space-separated fields (a text field comes last):
//   still AT TITLE ORDER ROW SECONDS   sample HEARD ORDER ROW SONG_ORDER SONG_ROW
//   phase PHASE   message TEXT   bench AT FPS   error TEXT   log TEXT
//
//   node page_driver.mjs NODE_MODULES BASE_URL stills W H OUTDIR ORDER:ROW...
//       each still saved as OUTDIR/still_ORDER_ROW.png (a W x H window)
//   node page_driver.mjs NODE_MODULES BASE_URL play SECONDS
//       the song from an autostarted page, sampled: position and heard frames
//   node page_driver.mjs NODE_MODULES BASE_URL messages
//       what the page says within 60 s of opening (for a page without data)
//   node page_driver.mjs NODE_MODULES BASE_URL bench W H FRAMES ORDER:ROW...
//       frames per second from each position
import {createRequire} from 'node:module';
import path from 'node:path';

const [modules, base, command, ...rest] = process.argv.slice(2);
const {chromium} = createRequire(path.join(path.resolve(modules), 'x.js'))('playwright-core');

const browser = await chromium.launch({
  executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-gpu',
         '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
         '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
});
const log = [];
async function open(url, width, height) {
  const page = await browser.newPage({viewport: {width, height}});
  page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.push(`error: ${e.message}`));
  await page.goto(url);
  return page;
}
const phase = (page) => page.evaluate(() => window.velmora && window.velmora.phase);

const out = [];
const put = (...fields) => out.push(fields.join(' ').replace(/\n/g, ' '));
try {
  if (command === 'stills') {
    const [w, h, dir, ...positions] = rest;
    for (const at of positions) {
      const t0 = Date.now();
      const page = await open(`${base}/index.html?at=${at}&width=${w}&height=${h}`, +w, +h);
      await page.waitForFunction(() => document.title === 'ready' || document.title === 'failed' ||
                                       (window.velmora && window.velmora.phase === 'failed'),
                                 null, {timeout: 300000, polling: 200});
      const file = path.join(dir, `still_${at.replace(':', '_')}.png`);
      await page.screenshot({path: file});
      const s = await page.evaluate(() => ({title: document.title, order: velmora.order, row: velmora.row,
                                             messages: velmora.messages}));
      put('still', at, s.title, s.order, s.row, (Date.now() - t0) / 1000);
      for (const m of s.messages) put('message', m);
      await page.close();
    }
  } else if (command === 'play') {
    const seconds = +rest[0];
    const page = await open(`${base}/index.html?autostart`, 640, 480);
    await page.waitForFunction(() => window.velmora && window.velmora.phase === 'playing' &&
                                     window.velmora.heardFrames > 0, null, {timeout: 60000});
    const samples = [];
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      samples.push(await page.evaluate(() => ({order: velmora.order, row: velmora.row,
                                                heard: velmora.heardFrames, frames: velmora.frames})));
      await new Promise((r) => setTimeout(r, 100));
    }
    // The song's own position at each heard frame, decoded apart.
    for (const s of samples) {
      const song = await page.evaluate((f) => velmora.positionAt(f), s.heard);
      put('sample', Math.round(s.heard), s.order, s.row, song[0], song[1]);
    }
    put('phase', await phase(page));
  } else if (command === 'messages') {
    const page = await open(`${base}/index.html`, 640, 480);
    await page.waitForFunction(() => window.velmora && window.velmora.phase !== 'loading', null, {timeout: 60000})
        .catch(() => {});
    const r = await page.evaluate(() => ({phase: velmora.phase,
                                          shown: document.getElementById('messages').innerText}));
    put('phase', r.phase);
    // What a person sees: the page's message list, one line each.
    for (const m of r.shown.split('\n').filter((x) => x.trim())) put('message', m);
  } else if (command === 'bench') {
    const [w, h, frames, ...positions] = rest;
    for (const at of positions) {
      const page = await open(`${base}/index.html?at=${at}&width=${w}&height=${h}`, +w, +h);
      await page.waitForFunction(() => document.title === 'ready', null, {timeout: 300000, polling: 200});
      const fps = await page.evaluate((n) => velmora.bench(n), +frames);
      put('bench', at, fps.toFixed(1));
      await page.close();
    }
  } else {
    throw new Error(`unknown command ${command}`);
  }
} catch (error) {
  put('error', error.message);
}
for (const l of log.slice(0, 50)) put('log', l);
console.log(out.join('\n'));
await browser.close();
