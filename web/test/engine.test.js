// What web/test/engine.js promises the page's tests, held to in the engine
// VARKON_ENGINE names, on a small page of its own: the viewport's size, a
// file chosen (and the same one again), keys, a download, the leave dialog,
// the problems it collects, storage, scripts run before the page's own, the
// colour scheme asked for.
//
//   VARKON_ENGINE=webkit node --test web/test/engine.test.js
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const engine = require('./engine');

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'varkon-engine-test-'));
const pagePath = path.join(folder, 'index.html');
fs.writeFileSync(pagePath, `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>engine</title></head>
<body>
<input type="file" id="file" aria-label="file">
<button type="button" id="save">Save</button>
<label><input type="checkbox" id="box"> box</label>
<input type="text" id="text" aria-label="text">
<script>
  // Each file the picker gives: its name and text; with clearPicker, the
  // picker emptied after each, so that the same file again is a change.
  window.chosen = [];
  window.clicks = 0;
  window.early = window.early || 'no';
  const picker = document.getElementById('file');
  picker.addEventListener('change', async () => {
    const file = picker.files[0];
    const text = await file.text();
    if (window.clearPicker) picker.value = '';
    window.chosen.push(file.name + ':' + text);
  });
  document.getElementById('save').addEventListener('click', () => {
    window.clicks += 1;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(['saved\\r\\n', String(window.clicks)]));
    link.download = 'saved.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
  });
  window.addEventListener('beforeunload', (event) => {
    if (!window.askBeforeLeaving) return;
    if (window.askWithText) event.returnValue = 'Leave?';
    else event.preventDefault();
  });
</script>
</body></html>
`);

let browser;
before(async () => { browser = await engine.launch(); });
after(async () => {
  if (browser) await browser.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

// The width and height a PNG's header gives.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test('the viewport is the size asked for, also in a screenshot', async () => {
  const page = await browser.open(pagePath);
  for (const [width, height] of [[320, 640], [1280, 720], [600, 1100]]) {
    await page.setViewport({ width, height });
    assert.deepEqual(await page.evaluate(() => [window.innerWidth, window.innerHeight]), [width, height]);
    const ratio = await page.evaluate(() => window.devicePixelRatio);
    assert.deepEqual(pngSize(await page.screenshot()), [width * ratio, height * ratio]);
  }
  await page.close();
});

test('a file chosen, and the same file chosen again after it was corrected', async () => {
  const page = await browser.open(pagePath);
  await page.chooseFile('#file', 'night.sum', Buffer.from('first'));
  await page.waitFor(() => window.chosen.length === 1);
  // A picker whose value stays set gives no change for the same file again:
  // what a page must not rely on. Firefox's automation fires one anyway.
  await page.chooseFile('#file', 'night.sum', Buffer.from('second'));
  await page.chooseFile('#file', 'other.sum', Buffer.from('other'));
  await page.waitFor(() => window.chosen.some((c) => c.startsWith('other.sum')));
  assert.deepEqual(await page.evaluate(() => window.chosen), engine.name === 'firefox'
    ? ['night.sum:first', 'night.sum:second', 'other.sum:other']
    : ['night.sum:first', 'other.sum:other']);
  // Emptied after each choice, the picker takes the same file again.
  await page.evaluate(() => { window.clearPicker = true; window.chosen = []; });
  await page.chooseFile('#file', 'night.sum', Buffer.from('third'));
  await page.waitFor(() => window.chosen.length === 1);
  await page.chooseFile('#file', 'night.sum', Buffer.from('fourth'));
  await page.waitFor(() => window.chosen.length === 2);
  assert.deepEqual(await page.evaluate(() => window.chosen), ['night.sum:third', 'night.sum:fourth']);
  await page.close();
});

test('keys: typing, Tab and Shift+Tab, Space on a checkbox, Enter on a button', async () => {
  const page = await browser.open(pagePath);
  await page.type('#text', 'a 3 V 4');
  assert.equal(await page.value('#text'), 'a 3 V 4');
  await page.fill('#text', 'b1V2');
  assert.equal(await page.value('#text'), 'b1V2');
  const focused = () => page.evaluate(() => document.activeElement.id);
  await page.focus('#save');
  await page.press('Tab');
  assert.equal(await focused(), 'box');
  await page.press('Space');
  assert.equal(await page.evaluate(() => document.getElementById('box').checked), true);
  await page.press('Shift+Tab');
  assert.equal(await focused(), 'save');
  const saved = await page.download(() => page.press('Enter'));
  assert.deepEqual([saved.name, saved.bytes.toString('latin1')], ['saved.txt', 'saved\r\n1']);
  await page.close();
});

test('downloads: each one whole, under its own name, the same name twice', async () => {
  const page = await browser.open(pagePath);
  for (const n of ['1', '2']) {
    const saved = await page.download(() => page.click('#save'));
    assert.deepEqual([saved.name, saved.bytes.toString('latin1')], ['saved.txt', `saved\r\n${n}`]);
  }
  await page.close();
});

test('leaving asks where the page wants it, and the answer holds',
  { skip: engine.lacks('leaveDialog') }, async () => {
  const page = await browser.open(pagePath);
  await page.click('#text');  // browsers ask only on a page that was used
  assert.deepEqual(await page.leave('stay'), { asked: false });
  assert.equal(await page.evaluate(() => window.chosen.length), 0, 'reloaded');
  await page.click('#text');
  await page.evaluate(() => { window.askBeforeLeaving = true; window.marker = 'kept'; });
  assert.deepEqual(await page.leave('stay'), { asked: true });
  assert.equal(await page.evaluate(() => window.marker), 'kept', 'stayed');
  assert.deepEqual(await page.leave('leave'), { asked: true });
  assert.equal(await page.evaluate(() => window.marker), undefined, 'left');
  await page.close();
});

test('whether the page would ask before it is left, in every engine', async () => {
  const page = await browser.open(pagePath);
  // The two ways a page asks: preventDefault, or a text in returnValue.
  for (const [how, asks] of [['none', false], ['prevent', true], ['text', true]]) {
    await page.evaluate((h) => { window.askBeforeLeaving = h !== 'none'; window.askWithText = h === 'text'; }, how);
    assert.equal(await page.asksBeforeLeaving(), asks, how);
  }
  await page.close();
});

test('console errors, uncaught errors and requests after loading are collected, a worker\'s too',
  { skip: engine.lacks('events') }, async () => {
  // Somewhere for the request to go: a request the server never takes may
  // go unreported.
  const server = http.createServer((request, response) => response.end('x'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const asked = `http://127.0.0.1:${server.address().port}/asked`;
  const page = await browser.open(pagePath, { label: 'fixture' });
  assert.deepEqual(page.problems, []);
  await page.evaluate((url) => {
    console.error('told');
    setTimeout(() => { throw new Error('thrown'); }, 0);
    fetch(url).catch(() => {});
    // A worker's, as the page's conversion runs in one.
    const script = 'console.error("worker told"); setTimeout(() => { throw new Error("worker thrown"); }, 0);';
    window.worker = new Worker(URL.createObjectURL(new Blob([script])));
  }, asked);
  const expected = [/^fixture: console error: told$/, /^fixture: page error: .*thrown/,
    new RegExp(`^fixture: request after loading: ${asked}$`),
    /^fixture: console error: worker told$/, /^fixture: page error: .*worker thrown/];
  for (const pattern of expected) {
    // The browser tells of them on its own time: until told, or 10 s.
    const end = Date.now() + 10000;
    while (!page.problems.some((p) => pattern.test(p)) && Date.now() < end) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.ok(page.problems.some((p) => pattern.test(p)), `${pattern} in ${JSON.stringify(page.problems)}`);
  }
  await page.close();
  server.close();
});

test('what the page stores stays over a reload, and no other page starts with it', async () => {
  const page = await browser.open(pagePath);
  await page.evaluate(() => localStorage.setItem('night.sum', 'a3V4'));
  await page.reload();
  assert.equal(await page.evaluate(() => localStorage.getItem('night.sum')), 'a3V4');
  const other = await browser.open(pagePath);
  assert.equal(await other.evaluate(() => localStorage.length), 0);
  await other.close();
  await page.close();
});

test('scripts given before run ahead of the page\'s own, again after a reload', async () => {
  const page = await browser.open(pagePath, { before: [() => { window.early = 'yes'; }] });
  assert.equal(await page.evaluate(() => window.early), 'yes');
  await page.reload();
  assert.equal(await page.evaluate(() => window.early), 'yes');
  assert.equal(await page.waitFor((n) => n * 2, 21), 42);
  await assert.rejects(page.waitFor(() => false, { timeout: 200 }));
  await page.close();
});

test('the colour scheme asked for is the one the page is told of', { skip: engine.lacks('colorScheme') }, async () => {
  for (const scheme of ['dark', 'light']) {
    const page = await browser.open(pagePath, { colorScheme: scheme });
    assert.equal(await page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches), scheme === 'dark');
    await page.close();
  }
});
