// The page through a real night, as an observer goes through it, in the
// engine web/test/engine.js drives (VARKON_ENGINE): a stop corrected and the
// file chosen again, estimates typed, judged, kept over a reload and saved,
// the bar on a long night, the groups of findings, a phone's width, wrong
// files, and the first lines of a large night before its review. Every
// download is held to what the command-line program writes for the same
// file, with the typed estimates only in their lone V lines.
//
//   node --test web/test/night.test.js
//
// Environment: VARKON_PAGE (the page's index.html), VARKON_PROGRAM (the
// native varkon), VARKON_GENERATOR (bench's generate_observations), and
// those of engine.js.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const engine = require('./engine');
const { convertNatively, generated } = require('./native');

const root = path.resolve(__dirname, '..', '..');
const pagePath = process.env.VARKON_PAGE || path.join(root, 'build/web/web/page/index.html');
const night = fs.readFileSync(path.join(root, 'examples/night.sum'));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'varkon-night-'));
let browser;

before(async () => { browser = await engine.launch(); });
after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const isRow = (line) => /^...\d[+-]/.test(line);
const resultLines = (bytes) => bytes.toString('latin1').split('\r\n').slice(0, -1);
const observationLines = (bytes) => bytes.toString('latin1').split(/\r\n|\r|\n/);

// The night with the Julian Date of its first row after line 30 made one
// the conversion stops at; its line number.
function stopping(bytes) {
  const lines = bytes.toString('latin1').split('\r\n');
  const at = lines.findIndex((l, i) => i > 30 && isRow(l));
  lines[at] = lines[at].slice(0, 18) + '00000009e+09' + lines[at].slice(30);
  return { bytes: Buffer.from(lines.join('\r\n'), 'latin1'), line: at + 1 };
}

// ---------------------------------------------------------------------------
// The page.
const problems = [];  // console errors, page errors, requests made after loading

async function openPage(label, options = {}) {
  const page = await browser.open(pagePath, { label, ...options });
  const close = page.close.bind(page);
  page.close = () => {
    problems.push(...page.problems);
    return close();
  };
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

function counter(page, name = 'conversions') {
  return page.evaluate((c) => Number(document.body.dataset[c] || 0), name);
}

// The file chosen through the page's file chooser, as a file of that name
// on disk; until its review (or, with counter 'converted', its first lines)
// is shown.
async function choose(page, name, bytes, name2 = 'conversions') {
  const seen = await counter(page, name2);
  await page.chooseFile('#file-input', name, bytes);
  // Shown, or the page says it could not (no need to wait on).
  const shown = await page.waitFor((c, n) => Number(document.body.dataset[c] || 0) > n ||
    / could not /.test(document.getElementById('status').textContent), name2, seen);
  if (await counter(page, name2) <= seen) throw new Error(`${name} not shown: "${await page.text('#status')}"`);
  return shown;
}

// Where the page asks before loading another file, it is answered `answer`;
// what it asked is kept in window.asked.
function answerQuestions(page, answer) {
  return page.evaluate((yes) => {
    window.asked = [];
    window.confirm = (message) => { window.asked.push(message); return yes; };
  }, answer);
}

// The lone V fields on the table's page: the line, the star, the field's id.
function loneFields(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('.complete input')).map((input) => {
    const [, line, star] = /^Estimate for line (\d+) \((.*)\)$/.exec(input.labels[0].textContent) || [];
    return { id: input.id, line: Number(line), star, value: input.value };
  }));
}

function tableLines(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#result-rows tr')).map((row) => ({
    line: Number(row.cells[0].textContent),
    text: row.querySelector('code.line').textContent,
    classes: row.className,
  })));
}

// What a download must be: the program's result, with the estimates typed
// (result line index: written) in place of their lone V and nothing else.
function completed(native, written) {
  const lines = resultLines(native);
  for (const [index, estimate] of written) {
    assert.match(lines[index], / V.$/, `result line ${index + 1} has a lone V`);
    lines[index] = lines[index].slice(0, -2) + estimate + lines[index].slice(-1);
  }
  return Buffer.from(lines.map((l) => l + '\r\n').join(''), 'latin1');
}

// The index of the result line of observation line `line`.
function resultIndexOf(bytes, line) {
  return observationLines(bytes).slice(0, line).filter(isRow).length - 1;
}

async function noViolations(page, state) {
  assert.deepEqual(await engine.accessibilityViolations(page), [], `axe: ${state}`);
}

// ---------------------------------------------------------------------------
test('a stop corrected: the same file chosen again through the chooser converts again', async () => {
  const page = await openPage('chosen again');
  const stop = stopping(night);
  const stopped = convertNatively(work, stop.bytes);
  assert.equal(stopped.status, 207);

  await choose(page, 'night.sum', stop.bytes);
  assert.equal(await page.visible('#failure'), true);
  // The review's own words, at the line of the file, and the program's report.
  const told = await page.text('#failure-text');
  assert.ok(told.startsWith(`At line ${stop.line} of your file: `), told);
  assert.match(told, /Runtime error 207/);
  assert.equal(await page.text('#failure-report'), stopped.report);
  // One count of the lines the result keeps: the stop's own.
  assert.match(await page.text('#status'), new RegExp(`^night\\.sum: 45 rows, the conversion stopped at line ${stop.line}, `));
  assert.doesNotMatch(await page.evaluate(() => document.body.innerText.replace(/^.*result file keeps.*$/m, '')),
    /\d result lines?/);
  assert.equal(await page.visible('#save'), false, 'nothing to save from a conversion that stopped');
  assert.equal(await page.text('#convert-again'), 'Convert again');
  await noViolations(page, 'a stop');
  // The link goes to the stopping line, wherever it is in the table.
  assert.equal(await page.text('#failure-link'), `Go to line ${stop.line}`);
  await page.click('#failure-link');
  assert.equal(await page.evaluate(() => {
    const row = document.activeElement.closest('tr');
    return row ? Number(row.querySelector('th').textContent) : 0;
  }), stop.line);

  // Corrected in place and chosen again: the same name, the same file.
  await choose(page, 'night.sum', night);
  assert.equal(await page.visible('#failure'), false);
  assert.ok((await page.download(() => page.click('#download'))).bytes.equals(convertNatively(work, night).result));
  // Chosen once more, unchanged: converted once more.
  await choose(page, 'night.sum', night);
  assert.equal(await page.visible('#save'), true);
  await page.close();
});

test('typed estimates: judged as typed, kept over a reload, asked for before they are lost', async () => {
  const page = await openPage('typed estimates');
  await choose(page, 'night.sum', night);
  const native = convertNatively(work, night).result;
  const observed = observationLines(night);
  const fields = await loneFields(page);
  const lone = resultLines(native).filter((l) => / V.$/.test(l)).length;
  assert.equal(fields.length, lone);
  // Each field is named by the observation file's line and its star.
  for (const field of fields) {
    assert.equal(observed[field.line - 1].slice(8, 18).trim().toUpperCase(), field.star.toUpperCase(),
      `line ${field.line}`);
  }
  assert.equal(await page.asksBeforeLeaving(), false, 'nothing typed: leaving asks nothing');

  // What is written, and what it drops, in the review's words.
  await page.type(`#${fields[0].id}`, 'a12V3b');
  await page.waitFor((id) => /Written as 2V3b/.test(document.getElementById(id).parentNode.textContent), fields[0].id);
  const said = await page.evaluate((id) => document.getElementById(id).parentNode.querySelector('output').textContent,
    fields[0].id);
  assert.match(said, /"a12V3b" was typed: a1 is lost/);
  // Typed as soon as the review is there, it is kept on this computer.
  assert.doesNotMatch(await page.text('#bar-note'), /keep nothing/);
  await page.fill(`#${fields[1].id}`, 'clouds; a 3 V 4 145');
  await page.waitFor((id) => /Written as a3V4-145$/.test(document.getElementById(id).parentNode.querySelector('output')
    .textContent), fields[1].id);
  await page.type(`#${fields[2].id}`, 'cloudy');
  await page.waitFor((id) => /keeps its V/.test(document.getElementById(id).parentNode.textContent), fields[2].id);
  const rows = await tableLines(page);
  const rowOf = (line) => rows.find((r) => r.line === line);
  assert.match(rowOf(fields[0].line).classes, /\bdone\b/);
  assert.match(rowOf(fields[2].line).classes, /\bto-complete\b/);
  assert.equal(await page.text('#to-type'), `${lone - 2} of ${lone} estimates still to type`);
  await noViolations(page, 'typed estimates');
  // Printed: the lines still to complete (the example night has no
  // warnings), the two completed left out.
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const printed = await page.evaluate(() => Array.from(document.querySelectorAll('#print-list > li strong'),
    (e) => e.textContent));
  assert.deepEqual(printed, fields.filter((_, i) => i !== 0 && i !== 1).map((f) => `Line ${f.line}: estimate to type`));

  // Leaving, or loading another file, asks first.
  assert.equal(await page.asksBeforeLeaving(), true);
  if (engine.can.leaveDialog) {
    assert.equal((await page.leave('stay')).asked, true);
    assert.equal(await page.value(`#${fields[0].id}`), 'a12V3b', 'stayed: nothing lost');
  }
  await answerQuestions(page, false);
  await page.chooseFile('#file-input', 'other.sum', generated(work, 2, 50));
  await page.waitFor(() => window.asked.length > 0);
  assert.match((await page.evaluate(() => window.asked)).join(), /night\.sum/);
  assert.match(await page.text('#status'), /^night\.sum: /, 'answered no: the night stays');
  assert.equal(await page.value(`#${fields[0].id}`), 'a12V3b');

  // Reloaded and the same night chosen again: the estimates are back.
  if (engine.can.leaveDialog) assert.equal((await page.leave('leave')).asked, true);
  else await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  await choose(page, 'night.sum', night);
  assert.deepEqual((await loneFields(page)).slice(0, 3).map((f) => f.value), ['a12V3b', 'clouds; a 3 V 4 145', 'cloudy']);
  await page.waitFor(() => /14 of/.test(document.getElementById('to-type').textContent));
  assert.match(await page.text('#bar-note'), /3 estimates typed before .* put back/);
  // Put back judged: the line done, what is written and what it drops.
  assert.match((await tableLines(page)).find((r) => r.line === fields[0].line).classes, /\bdone\b/);
  assert.match(await page.evaluate((id) => document.getElementById(id).parentNode.querySelector('output').textContent,
    fields[0].id), /^Written as 2V3b.*a1 is lost/);

  const expected = completed(native, [
    [resultIndexOf(night, fields[0].line), '2V3b'],
    [resultIndexOf(night, fields[1].line), 'a3V4-145'],
  ]);
  // The clipboard gets the same text (what the page hands it, caught).
  await page.evaluate(() => {
    window.copied = null;
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: (text) => { window.copied = text; return Promise.resolve(); } },
    });
  });
  await page.click('#copy');
  await page.waitFor(() => window.copied !== null);
  assert.equal(await page.evaluate(() => window.copied), expected.toString('latin1'));
  const saved = await page.download(() => page.click('#download'));
  assert.equal(saved.name, 'night.txt');
  assert.ok(saved.bytes.equals(expected), 'the program\'s result with the two estimates in their lone V lines');
  assert.equal(await page.asksBeforeLeaving(), false, 'saved: leaving asks nothing');

  // Another night under the same name is not this one.
  const other = Buffer.from(night.toString('latin1').replace('2460301.474', '2460301.475'), 'latin1');
  await choose(page, 'night.sum', other);
  assert.equal((await loneFields(page))[0].value, '');
  await page.close();
});

test('a 3,000-row night: the bar in view, the groups of findings, one count of result lines', async () => {
  const page = await openPage('long night');
  // Magnitudes that are no number, on every 97th row.
  const faulty = new Set();
  let rowsSeen = 0;
  const bytes = Buffer.from(generated(work, 7, 3000).toString('latin1').split('\r\n').map((line, i) => {
    if (!isRow(line) || ++rowsSeen % 97 !== 0) return line;
    faulty.add(i + 1);
    return line.slice(0, 31) + 'ab.c' + line.slice(35);
  }).join('\r\n'), 'latin1');
  const native = convertNatively(work, bytes).result;
  const lines = resultLines(native);
  const lone = lines.filter((l) => / V.$/.test(l)).length;
  await choose(page, 'long.sum', bytes);

  // Download in view at the top of the page and in the middle of the night.
  const inView = () => page.evaluate(() => {
    const box = document.getElementById('download').getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight && box.height > 0;
  });
  assert.equal(await inView(), true, 'at the top');
  while (!/^lines 1401 /.test(await page.text('#page-label'))) await page.click('#next-page');
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight / 2));
  assert.equal(await inView(), true, 'in the middle');
  assert.equal(await page.text('#to-type'), `${lone} of ${lone} estimates still to type`);

  // Every count of result lines on the page is the one count.
  const counts = await page.evaluate(() => Array.from(document.body.innerText.matchAll(/([\d,]+) result lines?/g),
    (m) => Number(m[1].replace(/,/g, ''))));
  assert.ok(counts.length > 0);
  assert.deepEqual(new Set(counts), new Set([lines.length]));

  // The groups: each a filter of the table, with its count, none cut off.
  const groups = await page.evaluate(() => Object.fromEntries(Array.from(
    document.querySelectorAll('#group-list input'), (input) => [input.value,
      Number(input.parentNode.querySelector('.count').textContent)])));
  assert.equal(groups.all, lines.length);
  assert.equal(groups.lone_v, lone);
  assert.equal(groups.not_a_number, faulty.size);
  await page.click('#group-list input[value="not_a_number"]');
  const shown = await tableLines(page);
  assert.deepEqual(shown.map((r) => r.line), Array.from(faulty));
  assert.ok(shown.every((r) => /\bfinding\b/.test(r.classes)));
  await page.click('#group-list input[value="lone_v"]');
  const listed = [];
  for (;;) {
    listed.push(...(await tableLines(page)));
    if (await page.evaluate(() => document.getElementById('next-page').disabled)) break;
    await page.click('#next-page');
  }
  assert.equal(listed.length, lone, 'every lone V, page after page');
  assert.ok(listed.every((r) => / V.$/.test(r.text)));
  await noViolations(page, 'a group of a long night');

  // The next lone V and the next warning, from the bar, on any page.
  // From the top, the next warning is the first line with one (the night
  // has other warnings beside the magnitudes).
  await page.click('#group-list input[value="all"]');
  await page.click('#next-warning');
  const before = await page.evaluate(() => {
    const rows = Array.from(document.querySelectorAll('#result-rows tr'));
    const at = rows.indexOf(document.activeElement.closest('tr'));
    return at < 0 ? null : rows.slice(0, at + 1).map((r) => r.classList.contains('finding'));
  });
  assert.ok(before !== null && before.pop() === true && !before.includes(true), 'the first warning');
  await page.click('#next-lone');
  const next = await page.evaluate(() => document.activeElement.id);
  assert.match(next, /^estimate-/);
  await page.type(null, 'a 1 V 2 b');
  await page.waitFor(() => /of/.test(document.getElementById('to-type').textContent) &&
    document.querySelector('tr.done') !== null);
  const line = await page.evaluate(() => Number(document.querySelector('tr.done th').textContent));
  const saved = await page.download(() => page.click('#download'));
  assert.ok(saved.bytes.equals(completed(native, [[resultIndexOf(bytes, line), 'a1V2b']])));
  await page.close();
});

test('at 320 pixels nothing is wider than the screen', async () => {
  const page = await openPage('320 pixels', { viewport: { width: 320, height: 640 } });
  const widest = () => page.evaluate(() => {
    let right = document.documentElement.scrollWidth;
    for (const e of document.body.querySelectorAll('*')) {
      if (e.closest('.visually-hidden') || e.id === 'file-input') continue;
      for (const box of e.getClientRects()) right = Math.max(right, box.right);
    }
    return Math.ceil(right);
  });
  const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(night.toString('latin1'), 'utf16le')]);
  for (const [name, bytes] of [['night.sum', night], ['stops.sum', stopping(night).bytes], ['utf16.sum', utf16]]) {
    await choose(page, name, bytes);
    assert.ok(await widest() <= 320, `${name}: ${await widest()} px`);
  }
  await choose(page, 'night.sum', night);
  const field = (await loneFields(page))[0];
  await page.type(`#${field.id}`, 'a 3 V 4 145');
  await page.waitFor(() => document.querySelector('tr.done') !== null);
  assert.ok(await widest() <= 320, `typed: ${await widest()} px`);
  await noViolations(page, 'cards at 320 pixels');
  await page.close();
});

test('in the dark colour scheme the page is dark, and axe-core finds nothing wrong', { skip: engine.lacks('colorScheme') },
  async () => {
  const page = await openPage('dark', { colorScheme: 'dark' });
  await choose(page, 'night.sum', stopping(night).bytes);
  await noViolations(page, 'a stop, dark');
  await choose(page, 'night.sum', night);
  const field = (await loneFields(page))[0];
  await page.type(`#${field.id}`, 'a12V3b');
  await page.waitFor(() => document.querySelector('tr.done') !== null);
  // The page's background and its text, each as its three channels.
  const [background, ink] = await page.evaluate(() => [document.documentElement, document.body].map((e, i) =>
    getComputedStyle(e)[i === 0 ? 'backgroundColor' : 'color'].match(/\d+/g).slice(0, 3).map(Number)));
  assert.ok(Math.max(...background) < 64 && Math.min(...ink) > 192, `${background} behind ${ink}`);
  await noViolations(page, 'a night with estimates typed, dark');
  await page.close();
});

test('wrong files are told in plain words, and no timings or program words are shown', async () => {
  const page = await openPage('wrong files');
  const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(night.toString('latin1'), 'utf16le')]);
  const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]),
    Buffer.from('IHDR'), Buffer.alloc(2000, 7)]);
  for (const [name, bytes, told] of [['utf16.sum', utf16, /UTF-16/], ['photo.sum', png, /PNG image/]]) {
    await choose(page, name, bytes);
    assert.equal(await page.text('#failure-heading'), 'Nothing to convert');
    assert.match(await page.text('#failure-list'), told);
    const words = await page.evaluate(() => document.body.innerText);
    assert.doesNotMatch(words, /control bytes|Ctrl-Z|\d ms\b/, name);
    assert.equal(await page.text('#convert-again'), 'Choose another file');
  }
  await choose(page, 'night.sum', night);
  const words = await page.evaluate(() => {
    document.getElementById('details').open = false;
    return document.body.innerText;
  });
  assert.doesNotMatch(words, /\d ms\b|result line \d|report varkon printed/);
  await page.close();
});

test('a large night\'s first lines, shown before its review, are its first result lines', async () => {
  // The worker's reviews wait until the test lets them go.
  const holdReviews = () => {
    const Real = window.Worker;
    window.held = [];
    window.holdReviews = true;
    window.releaseReviews = () => {
      window.holdReviews = false;
      for (const go of window.held.splice(0)) go();
    };
    window.Worker = class extends Real {
      set onmessage(handler) {
        super.onmessage = (event) => {
          if (event.data && event.data.kind === 'reviewed' && window.holdReviews) window.held.push(() => handler(event));
          else handler(event);
        };
      }
    };
  };
  const page = await openPage('first lines', { before: [holdReviews] });
  const bytes = generated(work, 13, 20000);
  // Rows each with six long notes after them (so that the row that ends
  // the start is on the table's first page), and the row that ends the
  // file's first 128 KiB given its estimate on the line after: its own
  // columns hold none, so the start alone would write it with a lone V.
  const row = observationLines(night).find((l) => isRow(l) && l.length < 78);
  const note = `note ${'x'.repeat(245)}`;
  const lines = [];
  let size = 0;
  const add = (line) => { lines.push(line); size += line.length + 2; };
  const block = row.length + 2 + 6 * (note.length + 2);
  while (size + 2 * block < 128 * 1024) [row, note, note, note, note, note, note].forEach(add);
  // Notes of 7 to 252 bytes (with their CR LF) up to the row.
  for (let pad = 128 * 1024 - size - (row.length + 2); pad > 0;) {
    const n = pad > 259 ? 252 : pad > 252 ? pad - 7 : pad;
    add(`note ${'y'.repeat(n - 7)}`);
    pad -= n;
  }
  add(row);
  assert.equal(size, 128 * 1024, 'the row ends the first 128 KiB');
  ['a 3 V 4 b', note, row, note].forEach(add);
  const cut = Buffer.from(lines.join('\r\n') + '\r\n', 'latin1');
  for (const [name, text] of [['crlf.sum', bytes], ['cr.sum', Buffer.from(bytes.toString('latin1')
    .replace(/\r\n/g, '\r'), 'latin1')], ['cut.sum', cut]]) {
    const native = convertNatively(work, text).result;
    await page.evaluate(() => { window.holdReviews = true; });
    await choose(page, name, text, 'converted');
    const first = await tableLines(page);
    assert.ok(first.length >= (name === 'cut.sum' ? 50 : 100), `${name}: ${first.length} lines`);
    assert.deepEqual(first.map((r) => r.text), resultLines(native).slice(0, first.length), name);
    if (name !== 'cut.sum') assert.equal(first.length, 100, 'a page of the table');
    assert.ok(first.every((r) => r.line === 0 && !/\b(to-complete|done|finding)\b/.test(r.classes)),
      'no line numbers or marks before the review');
    if (name === 'crlf.sum') await noViolations(page, 'the first lines, not yet reviewed');
    assert.equal(await page.evaluate(() => document.getElementById('download').disabled), true,
      'nothing to save before the whole night is converted');
    const reviewed = await counter(page);
    await page.evaluate(() => window.releaseReviews());
    await page.waitFor((n) => Number(document.body.dataset.conversions || 0) > n, reviewed);
    assert.ok((await page.download(() => page.click('#download'))).bytes.equals(native), name);
  }
  await page.close();
});

test('no console error and no request after loading, in any of the nights above', (t) => {
  if (engine.check(t, 'events', 'console errors and requests')) assert.deepEqual(problems, []);
});
