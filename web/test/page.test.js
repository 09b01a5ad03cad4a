// Drives the page (build/web/web/page/index.html, opened from its folder as
// an observer would) in a browser (web/test/engine.js: VARKON_ENGINE
// chromium, firefox or webkit) and holds what it downloads to what the
// command-line program writes for the same file; axe-core looks at each
// state the page is brought to.
//
//   VARKON_ENGINE=firefox node --test web/test/page.test.js
//
// Environment: VARKON_PAGE (the page's index.html), VARKON_PROGRAM (the
// native varkon), VARKON_GENERATOR (bench's generate_observations),
// VARKON_SPEED_ROWS (the rows of the speed run, 100000; 0 leaves it out),
// VARKON_SPEED_REPORT (a file the speed figures are written to as JSON),
// VARKON_WEB_ZIP (the page's zip, tried unzipped).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const engine = require('./engine');
const { convertNatively, generated } = require('./native');

const root = path.resolve(__dirname, '..', '..');
const pagePath = process.env.VARKON_PAGE || path.join(root, 'build/web/web/page/index.html');
const speedRows = Number(process.env.VARKON_SPEED_ROWS || 100000);
const night = fs.readFileSync(path.join(root, 'examples/night.sum'));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'varkon-page-'));
let browser;
const problems = [];  // console errors, page errors, requests made after loading

before(async () => {
  browser = await engine.launch();
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// ---------------------------------------------------------------------------
// The page.

// Scripts run before the page's own (engine.js: before).
function noWorkers() { delete window.Worker; }

function countWorkers() {
  window.workersMade = 0;
  const Made = window.Worker;
  if (!Made) return;
  window.Worker = class extends Made {
    constructor(...args) {
      super(...args);
      window.workersMade += 1;
    }
  };
}

async function openPage(options = {}) {
  const before = [];
  if (options.noWorkers) before.push(noWorkers);
  if (options.countWorkers) before.push(countWorkers);
  const page = await browser.open(options.pagePath || pagePath,
    { label: options.label, viewport: options.viewport, before });
  await page.waitForSelector('body[data-ready="true"]');
  if (!openPage.told) console.log(`engine: ${engine.name}, ${browser.version}`);
  openPage.told = true;
  return page;
}

async function closePage(page) {
  problems.push(...page.problems);
  await page.close();
}

// axe-core finds nothing wrong with the page as it is now.
async function accessible(page, state) {
  const violations = await engine.accessibilityViolations(page);
  for (const v of violations) {
    if (v.targets.length > 3) v.targets.splice(3, Infinity, `and ${v.targets.length - 3} more`);
  }
  assert.deepEqual(violations, [], `${engine.name}, ${state}`);
}

// How many files the page has shown reviewed ('conversions') or converted
// ('converted').
async function conversions(page, counter = 'conversions') {
  return Number(await page.evaluate((c) => document.body.dataset[c] || 0, counter));
}

// Gives the page a file through its picker (or by dropping it) and waits
// until its review is shown (or, with counter 'converted', its conversion).
async function give(page, name, bytes, how = 'pick', counter = 'conversions') {
  const before = await conversions(page, counter);
  if (how === 'drop') await page.dropFile('#drop-zone', name, bytes);
  else await page.chooseFile('#file-input', name, bytes);
  await page.waitFor((c, n) => Number(document.body.dataset[c] || 0) > n, counter, before);
}

function download(page, how = 'click') {
  return page.download(async () => {
    if (how === 'keyboard') {
      await page.focus('#download');
      await page.press('Enter');
    } else {
      await page.click('#download');
    }
  });
}

// The observation rows of the table: line number, result line as shown.
async function tableRows(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#result-rows tr:not(.other-line)'), (row) => ({
    line: Number(row.cells[0].textContent),
    text: row.querySelector('code.line').textContent,
    number: row.cells[0].textContent,
    toComplete: row.classList.contains('to-complete'),
    classes: row.className,
  })));
}

function lines(bytes) {
  return bytes.toString('latin1').split('\r\n').slice(0, -1);
}

// The observation file's lines as the converter reads them (CR LF, CR or LF).
function observationLines(bytes) {
  return bytes.toString('latin1').split(/\r\n|\r|\n/);
}

// ---------------------------------------------------------------------------
test('the example night: table, line numbers, download byte for byte', async () => {
  const page = await openPage({ label: 'example night', countWorkers: true });
  await accessible(page, 'no file chosen yet');
  await give(page, 'night.sum', night);
  await accessible(page, 'the example night reviewed');
  const native = convertNatively(work, night);
  assert.equal(native.status, 0);

  const rows = await tableRows(page);
  const expected = lines(native.result);
  assert.deepEqual(rows.map((r) => r.text), expected, 'the table shows the result lines');
  // Each line number is the observation row the result line comes from:
  // the same star, in its IAU spelling.
  const observed = observationLines(night);
  for (const row of rows) {
    const source = observed[row.line - 1];
    assert.equal(source.slice(8, 18).trim().toUpperCase(), row.text.slice(0, 10).trim().toUpperCase(),
      `line ${row.line}: ${source}`);
  }
  assert.equal(rows.filter((r) => r.toComplete).length,
    expected.filter((l) => / V.$/.test(l)).length, 'every lone V is marked');
  assert.match(await page.text('#status'), /^night\.sum: 45 rows, 45 result lines, 16 lines to complete by hand/);
  assert.equal(await page.evaluate(() => window.workersMade), 2, 'the conversion and the review run in two workers');
  assert.equal(await page.visible('#failure'), false);

  const saved = await download(page);
  assert.equal(saved.name, 'night.txt');
  assert.ok(saved.bytes.equals(native.result), 'the download is the program\'s result');
  assert.ok(saved.bytes.equals(fs.readFileSync(path.join(root, 'examples/night.expected'))));
  await closePage(page);
});

test('generated nights, with faults, LF alone, CR alone and a Ctrl-Z, dropped or picked', async () => {
  const page = await openPage({ label: 'generated nights' });
  const log = generated(work, 3, 1500).toString('latin1');
  const rowsOf = log.split('\r\n');
  const faults = new Map();  // line number: what is wrong with it
  let rowsSeen = 0;
  const faulty = rowsOf.map((line, i) => {
    if (!/^...\d[+-]/.test(line) || ++rowsSeen % 17 !== 5) return line;
    const kind = (rowsSeen / 17 | 0) % 5;
    faults.set(i + 1, kind);
    switch (kind) {
      case 0: return line.slice(0, 18) + '2460x01.3165' + line.slice(30);  // Julian Date no number
      case 1: return line.slice(0, 31) + 'ab.c' + line.slice(35);            // magnitude no number
      case 2: return line.slice(0, 20);                                    // a short row
      case 3: return line + ' '.repeat(200) + 'a 3 V 4 b';                 // a line over 255
      default: return '\t' + line;                                        // a tab in front
    }
  }).join('\r\n');
  const ctrlZAt = log.indexOf('\r\n', log.length / 2) - 20;
  const variants = [
    ['clean.sum', log, 'pick'],
    ['faulty.sum', faulty, 'drop'],
    ['lf-only.sum', faulty.replace(/\r\n/g, '\n'), 'pick'],
    ['cr-only.sum', log.replace(/\r\n/g, '\r'), 'drop'],
    ['ctrl-z.sum', log.slice(0, ctrlZAt) + '\x1a' + log.slice(ctrlZAt), 'pick'],
  ];
  for (const [name, text, how] of variants) {
    const bytes = Buffer.from(text, 'latin1');
    const native = convertNatively(work, bytes);
    assert.equal(native.status, 0, name);
    await give(page, name, bytes, how);
    const saved = await download(page);
    assert.equal(saved.name, name.replace('.sum', '.txt'));
    assert.ok(saved.bytes.equals(native.result), `${name}: the download is the program's result`);
    assert.ok(native.result.length > 10000, `${name}: a real night (${native.result.length} bytes)`);
    if (name === 'faulty.sum') {
      // The faults on the table's first page, each told at its line: a
      // Julian Date or a magnitude that is no number, a line cut at 255.
      await accessible(page, 'a night with faults reviewed');
      const notes = new Map(await page.evaluate(() => Array.from(document.querySelectorAll('#result-rows tr'),
        (row) => [Number(row.cells[0].textContent),
          Array.from(row.querySelectorAll('.finding-text'), (n) => n.textContent).join(' | ')])));
      const told = { 0: /Julian Date/i, 1: /magnitude/i, 3: /255/ };
      let checked = 0;
      for (const [line, kind] of faults) {
        if (!notes.has(line) || !told[kind]) continue;
        assert.match(notes.get(line), told[kind], `line ${line}`);
        checked++;
      }
      assert.ok(checked >= 3, `${checked} faults checked`);
      // The bar's next warning, from the keyboard, takes the focus to the
      // first line with a warning, on whatever page of the table it is.
      const first = await page.evaluate(() => Number(document.querySelector('#result-rows tr.finding th').textContent));
      await page.focus('#next-warning');
      await page.press('Enter');
      assert.equal(await page.waitFor(() => {
        const row = document.activeElement.closest('tr');
        return row && Number(row.cells[0].textContent);
      }, { timeout: 10000 }), first);
    }
  }
  await closePage(page);
});

// The review of a large night runs in two workers, its batches passed on by
// the page: a file chosen while it is in work lets it go, and only the
// files chosen after it are shown.
test('a file chosen while a large night is in work lets the large one go', async () => {
  const page = await openPage({ label: 'one file after another' });
  const large = generated(work, 12, 250000);
  await page.chooseFile('#file-input', 'large.sum', large);
  await page.waitFor(() => Number(document.body.dataset.converted || 0) > 0);
  assert.equal(await conversions(page), 0, 'the large night still in work when the next is chosen');
  await give(page, 'night.sum', night);
  assert.match(await page.text('#status'), /^night\.sum: 45 rows, 45 result lines/);
  // The workers take their requests in turn: once a third file is shown,
  // whatever of the large night was still on its way has come and gone.
  const again = Buffer.concat([night, night]);
  await give(page, 'twice.sum', again);
  assert.match(await page.text('#status'), /^twice\.sum: 90 rows, 90 result lines/);
  assert.equal(await conversions(page), 2, 'the large night is never shown reviewed');
  assert.ok((await download(page)).bytes.equals(convertNatively(work, again).result));
  await closePage(page);
});

test('a lone V completed by typing, from the keyboard', async () => {
  const page = await openPage({ label: 'completion' });
  await page.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'file-input',
    'the picker is the first stop of the keyboard');
  await give(page, 'night.sum', night);
  const native = lines(convertNatively(work, night).result);
  const lone = native.findIndex((l) => / V.$/.test(l));
  assert.ok(lone >= 0);

  await page.type('.complete input', 'clouds; a 3 V 4 145');
  await page.waitFor(() => /a3V4-145/.test(document.querySelector('.complete output').textContent));
  assert.equal(await page.text('.complete output'), 'Written as a3V4-145');
  // A text that holds no estimate leaves the V in place, and says so.
  await page.fill(['.complete input', 1], 'cloudy');
  await page.waitFor(() => /keeps its V/.test(document.querySelectorAll('.complete output')[1].textContent));
  await accessible(page, 'estimates typed');

  // Only the lines with a lone V, from the keyboard too: the group chosen
  // with the arrow keys.
  await page.focus('#group-list input[value="all"]');
  await page.press('ArrowDown');
  await page.waitFor(() => document.querySelector('#group-list input[value="lone_v"]').checked);
  await accessible(page, 'only the lines to complete shown');
  const marked = await tableRows(page);
  assert.equal(marked.length, native.filter((l) => / V.$/.test(l)).length);
  assert.ok(marked.every((r) => r.toComplete || /\bdone\b/.test(r.classes)));
  assert.equal(marked.filter((r) => !r.toComplete).length, 1, 'the line completed is marked done');
  assert.equal(await page.value('.complete input'), 'clouds; a 3 V 4 145', 'what was typed stays');

  const saved = await download(page, 'keyboard');
  const got = lines(saved.bytes);
  assert.equal(got.length, native.length);
  const completed = native[lone].slice(0, -2) + 'a3V4-145' + native[lone].slice(-1);
  assert.equal(got[lone], completed);
  assert.deepEqual(got.filter((_, i) => i !== lone), native.filter((_, i) => i !== lone),
    'every other line is left as the program wrote it');
  assert.ok(saved.bytes.toString('latin1').split('\n').slice(0, -1).every((l) => l.endsWith('\r')),
    'CR LF line ends');
  await closePage(page);
});

test('a row that stops the conversion: the row, the report, what came before', async () => {
  const page = await openPage({ label: 'stopped' });
  const text = night.toString('latin1').split('\r\n');
  const at = text.findIndex((l, i) => i > 30 && /^...\d[+-]/.test(l));
  text[at] = text[at].slice(0, 18) + '00000009e+09' + text[at].slice(30);
  const bytes = Buffer.from(text.join('\r\n'), 'latin1');
  const native = convertNatively(work, bytes);
  assert.equal(native.status, 207);

  await give(page, 'stops.sum', bytes);
  await accessible(page, 'the conversion stopped');
  assert.equal(await page.visible('#failure'), true);
  assert.equal(await page.text('#failure-report'), native.report.trimEnd());
  assert.match(await page.text('#failure-text'), new RegExp(`line ${at + 1}\\b`));
  // The lines converted before it are shown; the program's result file holds
  // the whole 128-byte blocks of them.
  const shown = (await tableRows(page)).map((r) => r.text + '\r\n').join('');
  assert.ok(Buffer.from(shown, 'latin1').subarray(0, native.result.length).equals(native.result));
  assert.equal(await page.visible('#save'), false, 'a result cut short is not offered for saving');
  await closePage(page);
});

test('where no worker can be made, the page converts on its own thread', async () => {
  const page = await openPage({ label: 'no workers', noWorkers: true, countWorkers: true });
  await give(page, 'night.sum', night);
  assert.equal(await page.evaluate(() => window.workersMade), 0);
  assert.ok((await download(page)).bytes.equals(convertNatively(work, night).result));
  await closePage(page);
});

test('a file that is no observation summary is explained', async () => {
  const page = await openPage({ label: 'not a summary' });
  await give(page, 'photo.sum', Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]));
  await accessible(page, 'a file that is no observation summary');
  assert.equal(await page.visible('#failure'), true);
  assert.match(await page.text('#failure-text'), /holds no observation row/);
  assert.equal(await page.visible('#failure-report-line'), false, 'the program printed nothing');
  assert.match(await page.text('#failure-list'), /PNG image/);
  assert.equal(await page.visible('#table-part'), false);
  assert.equal(await page.visible('#save'), false);
  await closePage(page);
});

test('at 320 pixels wide the page does not scroll sideways, and every control is labelled', async () => {
  const page = await openPage({ label: 'narrow', viewport: { width: 320, height: 640 } });
  await give(page, 'night.sum', night);
  await accessible(page, 'the example night at 320 pixels');
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 320),
    'only the table of result lines scrolls sideways');
  const unnamed = await page.evaluate(() => Array.from(document.querySelectorAll('input, button, select, textarea'))
    .filter((c) => !(c.labels && c.labels.length) && !c.getAttribute('aria-label') && !c.textContent.trim())
    .map((c) => c.outerHTML));
  assert.deepEqual(unnamed, []);
  await closePage(page);
});

// Also run alone, on the release's zip (scripts/dist): no program needed.
test('the zip of the page converts the example night', { skip: !process.env.VARKON_WEB_ZIP }, async (t) => {
  const folder = fs.mkdtempSync(path.join(work, 'zip-'));
  const unzip = spawnSync('python3', ['-m', 'zipfile', '-e', process.env.VARKON_WEB_ZIP, folder]);
  assert.equal(unzip.status, 0, String(unzip.stderr));
  const [top] = fs.readdirSync(folder);
  const page = await openPage({ label: 'zip', pagePath: path.join(folder, top, 'index.html') });
  await give(page, 'night.sum', night);
  const saved = await download(page);
  assert.equal(saved.name, 'night.txt');
  assert.ok(saved.bytes.equals(fs.readFileSync(path.join(root, 'examples/night.expected'))));
  if (engine.check(t, 'events', 'that the zip makes no request and no error')) assert.deepEqual(page.problems, []);
  await closePage(page);
});

test(`a ${speedRows}-row night: speed in the page against the program`,
  { skip: speedRows === 0 && 'VARKON_SPEED_ROWS=0' }, async () => {
  const page = await openPage({ label: 'speed' });
  const bytes = generated(work, 11, speedRows);
  // The longest stretch the page's own thread was busy while converting:
  // the longest gap between the turns of a timer that asks for the thread
  // again at once (every engine; its own wait, about 4 ms, included), and
  // where the engine tells of them, its longest task.
  await page.evaluate(() => {
    window.longestTask = 0;
    window.longestStall = 0;
    window.watchStalls = () => {
      let last = performance.now();
      window.watching = true;
      (function turn() {
        const now = performance.now();
        window.longestStall = Math.max(window.longestStall, now - last);
        last = now;
        if (window.watching) setTimeout(turn, 0);
      }());
    };
    if ((PerformanceObserver.supportedEntryTypes || []).includes('longtask')) {
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
      }).observe({ entryTypes: ['longtask'] });
    }
  });
  const native = [];
  const converting = [];  // in the worker
  const shown = [];       // from the file picked to its result lines shown
  const reviewing = [];   // in the workers, from the conversion's start
  const reviewed = [];    // from the file picked to its review shown
  const reading = [];     // the whole file read, in the worker
  const showing = [];     // the review put on the page, on its own thread
  let result = null;
  for (let i = 0; i < 5; i++) {
    const run = convertNatively(work, bytes);
    native.push(run.seconds * 1000);
    result = run.result;
    // A name of its own each time: a picker gives the same file again no change.
    await page.evaluate(() => window.watchStalls());
    await give(page, `large-${i + 1}.sum`, bytes);
    await page.evaluate(() => { window.watching = false; });
    const timing = await page.evaluate(() => ({ ...document.getElementById('status').dataset }));
    converting.push(Number(timing.convertMs));
    shown.push(Number(timing.shownMs));
    reviewing.push(Number(timing.reviewMs));
    reviewed.push(Number(timing.totalMs));
    reading.push(Number(timing.readMs));
    showing.push(Number(timing.reviewShowMs));
  }
  assert.ok((await download(page)).bytes.equals(result));
  // The table shows 100 lines at a time.
  assert.equal(await page.text('#page-label'), `lines 1 to 100 of ${speedRows}`);
  await page.click('#next-page');
  assert.equal(await page.text('#page-label'), `lines 101 to 200 of ${speedRows}`);
  assert.equal((await tableRows(page)).length, 100);
  const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];
  const figures = {
    rows: speedRows,
    bytes: bytes.length,
    nativeMs: median(native),
    pageConvertMs: median(converting),
    pageConvertedShownMs: median(shown),
    pageReviewMs: median(reviewing),
    pageReviewedShownMs: median(reviewed),
    pageReadMs: median(reading),
    pageReviewShowMs: median(showing),
    firstRun: { shownMs: shown[0], reviewedShownMs: reviewed[0] },
    longestStallMs: await page.evaluate(() => window.longestStall),
    longestTaskMs: await page.evaluate(() => window.longestTask),
  };
  const ratio = (ms) => (ms / figures.nativeMs).toFixed(2);
  console.log(`speed: ${speedRows} rows (${engine.name}); varkon ${figures.nativeMs.toFixed(1)} ms; ` +
    `in the page, medians of 5: the first result lines shown ${figures.pageConvertedShownMs.toFixed(1)} ms ` +
    `(${ratio(figures.pageConvertedShownMs)} times varkon; their conversion ${figures.pageConvertMs.toFixed(1)} ms), ` +
    `the review shown ${figures.pageReviewedShownMs.toFixed(1)} ms (${ratio(figures.pageReviewedShownMs)} times ` +
    `varkon: the file read ${figures.pageReadMs.toFixed(1)} ms, converted and reviewed in the workers ` +
    `${figures.pageReviewMs.toFixed(1)} ms, put on the page ${figures.pageReviewShowMs.toFixed(1)} ms); ` +
    `the first run ${figures.firstRun.shownMs.toFixed(1)} ms and ${figures.firstRun.reviewedShownMs.toFixed(1)} ms; ` +
    `the page's thread held up ${figures.longestStallMs.toFixed(0)} ms at most` +
    (figures.longestTaskMs > 0 ? ` (its longest task ${figures.longestTaskMs.toFixed(0)} ms)` : ''));
  if (process.env.VARKON_SPEED_REPORT) fs.writeFileSync(process.env.VARKON_SPEED_REPORT, JSON.stringify(figures));
  await closePage(page);
});

test('no console error and no request after loading, in any of the runs above', { skip: engine.lacks('events') }, () => {
  assert.deepEqual(problems, []);
});
