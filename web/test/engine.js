// The page's tests drive a browser through this module only, so that each
// test runs unchanged in Chromium, Firefox and WebKit, each from Debian's
// packages:
//   chromium  /usr/bin/chromium, headless, through puppeteer-core (DevTools
//             protocol)
//   firefox   /usr/bin/firefox-esr, headless, through puppeteer-core
//             (WebDriver BiDi)
//   webkit    WebKitWebDriver with WebKitGTK's MiniBrowser, W3C WebDriver
//             over HTTP, on the X display DISPLAY names, or without one on
//             an Xvfb started for it
//
// Choosing the engine: VARKON_ENGINE=chromium|firefox|webkit (chromium when
// unset); scripts/check-web runs the page's tests once for each. CHROMIUM,
// FIREFOX, WEBKIT_DRIVER, MINIBROWSER and XVFB name other binaries. Each browser
// runs with HOME (and XDG_CONFIG_HOME) in a temporary folder of its own.
//
//   const engine = require('./engine');
//   const browser = await engine.launch();
//   const page = await browser.open('/path/index.html',
//     { viewport: { width: 320, height: 640 }, before: [() => { ... }] });
//   await page.chooseFile('#file-input', 'night.sum', bytes);
//   await page.waitFor((n) => document.body.dataset.conversions >= n, 1);
//   const { name, bytes } = await page.download(() => page.click('#download'));
//   await page.close(); await browser.close();
//
// What an engine cannot do is in engine.can; a test that needs it skips,
// and says so in its output, never passing quietly:
//   test('…', { skip: engine.lacks('leaveDialog') }, async () => { … });
//   if (engine.check(t, 'events', 'no console error')) assert.deepEqual(…);
// engine.lacks(capability) is false where the engine has it, else the reason
// (node:test prints it as the test's SKIP); engine.check(t, capability, what)
// is true where it has it, else writes "cannot check <what>: <engine>: …" as
// a diagnostic of test t and is false.
//
// Capabilities:
//   events       console errors, uncaught errors and requests are collected
//                in page.problems (WebDriver over HTTP has no such events)
//   leaveDialog  page.leave() sees and answers a "leave this page?" dialog
//                (WebDriver accepts those dialogs on its own and says
//                nothing of them)
//   colorScheme  browser.open's colorScheme ('dark' or 'light') is the
//                colour scheme the page is told the user prefers
//                (Chromium's DevTools protocol alone has it)
//
// A page (browser.open) has, the same in every engine:
//   goto(url), reload()          another page / this one loaded again, as
//                                the browser's Reload button does
//   setViewport({width, height}) the size of the page's viewport, CSS pixels
//   evaluate(fn, ...args)        runs fn(...args) in the page (it may return
//                                a promise) and gives its value, which must
//                                be plain data (JSON)
//   waitFor(fn, ...args)         until fn(...args) in the page is truthy,
//                                its value; a last argument { timeout }
//                                bounds it (ms; 60 s when not given)
//   waitForSelector(target)      until the target is in the document
//   click/focus(target)          a real click (scrolled into view) / focus
//   type(target, text)           keys typed into the target (focused
//                                first); target null: the focused element
//   fill(target, text)           the field emptied, then text typed
//   press(key)                   one key on the focused element: 'Tab',
//                                'Enter', 'Space', 'Escape', 'ArrowDown', …,
//                                with modifiers as 'Shift+Tab'
//   chooseFile(target, name, bytes)
//                                the file input given the file NAME holding
//                                BYTES, as an observer picks it: a file on
//                                disk, kept in the page's folder of files,
//                                so the same name again is the same file
//                                (written anew with its bytes: a night
//                                corrected and chosen again). Chromium and
//                                WebKit then fire no change for the same
//                                file, as a picker does; Firefox does.
//   dropFile(target, name, bytes)
//                                a drop event on the target with the file
//   download(action)             runs action (e.g. a click) and gives the
//                                file it makes the browser save:
//                                { name, bytes }
//   screenshot()                 the viewport, as PNG bytes
//   leave('stay'|'leave')        tries to reload; { asked } says whether
//                                the page asked before letting go, and the
//                                answer given (needs leaveDialog; browsers
//                                ask only once the page was used: a click,
//                                keys)
//   asksBeforeLeaving()          whether the page's own handlers would
//                                ask before it is left (a leave event sent
//                                to them, nothing left): in every engine,
//                                for where leave() cannot be
//   text/value/visible(target)   textContent / a field's value / whether it
//                                is rendered (not hidden, has a box)
//   problems                     (events) what went wrong: console errors,
//                                uncaught errors, requests other than the
//                                page's own files while loading and blob:
//                                or data: URLs
//   close()
// A target is a CSS selector, or [selector, n] for its n-th match (0 the
// first, -1 the last).
//
// Each page opened starts with nothing stored (in Chromium and Firefox a
// browser context of its own, in WebKit a browser of its own); what the page
// stores stays over a reload.
//
// browser.open's options: viewport (1280 x 720 when not given); colorScheme
// (needs colorScheme); before, a list of functions (or source texts) run in
// the page before any of its own scripts: the page is then opened from a
// copy of its folder, with them in a script first in its head, in every
// engine alike; label, the name its problems carry.
//
// accessibilityViolations(page) runs axe-core in the page's present state
// and gives its violations, each { id, impact, help, targets }.
'use strict';

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const name = process.env.VARKON_ENGINE || 'chromium';
if (!['chromium', 'firefox', 'webkit'].includes(name)) {
  throw new Error(`VARKON_ENGINE=${name}: choose chromium, firefox or webkit`);
}

const can = {
  events: name !== 'webkit',
  leaveDialog: name !== 'webkit',
  colorScheme: name === 'chromium',
};
const reasons = {
  events: 'WebDriver over HTTP reports no console messages, errors or requests',
  leaveDialog: 'WebDriver accepts a "leave this page?" dialog without telling',
  colorScheme: 'the driver cannot ask for the dark colour scheme',
};

function lacks(capability) {
  if (!(capability in can)) throw new Error(`no capability ${capability}`);
  return can[capability] ? false : `${name}: ${reasons[capability]}`;
}

function check(t, capability, what) {
  const reason = lacks(capability);
  if (reason) t.diagnostic(`cannot check ${what}: ${reason}`);
  return !reason;
}

const defaultTimeout = 60000;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), `varkon-${name}-`));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
let folders = 0;
function folder(label) {
  const made = path.join(scratch, `${label}-${++folders}`);
  fs.mkdirSync(made, { recursive: true });
  return made;
}

// A browser's own HOME: nothing read from or left in the user's.
function home() {
  const made = folder('home');
  const config = path.join(made, '.config');
  fs.mkdirSync(config);
  return { HOME: made, XDG_CONFIG_HOME: config, XDG_CACHE_HOME: path.join(made, '.cache') };
}

function selectTarget(target) {
  return Array.isArray(target) ? target : [target, 0];
}

// A function for evaluate that finds the target's element, as e, and runs
// body with it and the further arguments a and b.
function onElement(body) {
  return new Function('selector', 'n', 'a', 'b', `
    const all = document.querySelectorAll(selector);
    const e = all[n < 0 ? all.length + n : n];
    if (!e) throw new Error('no element ' + selector + ' [' + n + ']');
    ${body}`);
}

// The page's folder copied, with the before scripts first in its head.
function withScripts(file, before) {
  if (!before || before.length === 0) return file;
  const copy = folder('page');
  fs.cpSync(path.dirname(file), copy, { recursive: true });
  const source = before.map((s) => (typeof s === 'function' ? `(${s})();` : s)).join('\n');
  const html = fs.readFileSync(file, 'utf8');
  const at = html.search(/<head[^>]*>/i);
  if (at < 0) throw new Error(`${file}: no <head>`);
  const end = html.indexOf('>', at) + 1;
  const copied = path.join(copy, path.basename(file));
  fs.writeFileSync(copied, `${html.slice(0, end)}\n<script>${source}</script>${html.slice(end)}`);
  return copied;
}

// Until no file in the folder is partly written, the one file there.
// Chromium and Firefox write a download under another name and rename it
// when it is whole; WebKit writes it in place, so there a file is whole
// once its size has stayed the same for a while.
const settled = name === 'webkit' ? 300 : 0;
async function savedFile(downloads, timeout) {
  const partial = /\.(part|crdownload|download|wkdownload|tmp)$|^\.|^Unconfirmed /;
  const end = Date.now() + timeout;
  let last = '';
  let since = 0;
  for (;;) {
    const names = fs.readdirSync(downloads);
    const done = names.filter((n) => !partial.test(n));
    if (done.length > 1) throw new Error(`more than one download: ${names.join(', ')}`);
    if (done.length === 1 && names.length === 1) {
      const file = path.join(downloads, done[0]);
      const seen = `${done[0]}:${fs.statSync(file).size}`;
      if (seen !== last) {
        last = seen;
        since = Date.now();
      } else if (Date.now() - since >= settled) {
        return { name: done[0], bytes: fs.readFileSync(file) };
      }
    } else {
      last = '';
    }
    if (Date.now() > end) throw new Error(`no download within ${timeout} ms (${names.join(', ') || 'nothing'})`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}


// ---------------------------------------------------------------------------
// What a page does the same in every engine, through evaluate.
class Page {
  constructor(label) {
    this.label = label;
    this.problems = [];
    this.files = folder('files');
    this.downloads = folder('downloads');
  }

  waitForSelector(target, options = {}) {
    const [selector, n] = selectTarget(target);
    return this.waitFor((s, i) => {
      const all = document.querySelectorAll(s);
      return Boolean(all[i < 0 ? all.length + i : i]);
    }, selector, n, ...(options.timeout ? [{ timeout: options.timeout }] : []));
  }

  focus(target, options = {}) {
    const [selector, n] = selectTarget(target);
    return this.evaluate(onElement('e.focus({ preventScroll: a });'), selector, n, Boolean(options.preventScroll));
  }

  text(target) {
    const [selector, n] = selectTarget(target);
    return this.evaluate(onElement('return e.textContent;'), selector, n);
  }

  value(target) {
    const [selector, n] = selectTarget(target);
    return this.evaluate(onElement('return e.value;'), selector, n);
  }

  visible(target) {
    const [selector, n] = selectTarget(target);
    return this.evaluate(onElement('return !e.closest("[hidden]") && e.getClientRects().length > 0;'),
      selector, n);
  }

  async fill(target, text) {
    const [selector, n] = selectTarget(target);
    await this.evaluate(onElement('e.value = ""; e.focus();'), selector, n);
    await this.type(null, text);
  }

  dropFile(target, fileName, bytes) {
    const [selector, n] = selectTarget(target);
    return this.evaluate(onElement(`
      const raw = atob(b);
      const data = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; i++) data[i] = raw.charCodeAt(i);
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], a));
      e.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));`),
    selector, n, fileName, Buffer.from(bytes).toString('base64'));
  }

  asksBeforeLeaving() {
    return this.evaluate(() => {
      const event = document.createEvent('BeforeUnloadEvent');
      event.initEvent('beforeunload', false, true);
      window.dispatchEvent(event);
      return event.defaultPrevented || Boolean(event.returnValue);
    });
  }

  // The file an observer would pick: NAME in the page's folder of files.
  fileFor(fileName, bytes) {
    const file = path.join(this.files, path.basename(fileName));
    fs.writeFileSync(file, bytes);
    return file;
  }

  async download(action, options = {}) {
    for (const n of fs.readdirSync(this.downloads)) fs.rmSync(path.join(this.downloads, n), { force: true });
    await action();
    return savedFile(this.downloads, options.timeout || defaultTimeout);
  }
}

// waitFor's arguments: those for fn, then perhaps { timeout }.
function waitArguments(args) {
  const last = args[args.length - 1];
  if (last && typeof last === 'object' && !Array.isArray(last) && Object.keys(last).join() === 'timeout') {
    return { args: args.slice(0, -1), timeout: last.timeout };
  }
  return { args, timeout: defaultTimeout };
}

// ---------------------------------------------------------------------------
// Chromium and Firefox: puppeteer-core.
class PuppeteerPage extends Page {
  constructor(browser, label) {
    super(label);
    this.browser = browser;
    this.loaded = false;
  }

  async start(url, options) {
    this.context = await this.browser.createBrowserContext({
      downloadBehavior: { policy: 'allow', downloadPath: this.downloads },
    });
    this.page = await this.context.newPage();
    this.page.setDefaultTimeout(defaultTimeout);
    const note = (text) => this.problems.push(`${this.label}: ${text}`);
    // The page's workers' messages and errors come with the page's own.
    this.page.on('console', (message) => {
      if (message.type() === 'error') note(`console error: ${message.text()}`);
    });
    this.page.on('pageerror', (error) => note(`page error: ${error.message}`));
    this.page.on('request', (request) => {
      const url = request.url();
      // While loading, the page's own files; at any time, what the page
      // makes itself (the worker's blob: script, the download).
      if (!this.loaded && url.startsWith('file:')) return;
      if (url.startsWith('blob:') || url.startsWith('data:')) return;
      note(`request ${this.loaded ? 'after' : 'while'} loading: ${url}`);
    });
    await this.setViewport(options.viewport || { width: 1280, height: 720 });
    if (options.colorScheme) {
      await this.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: options.colorScheme }]);
    }
    await this.goto(url);
  }

  async goto(url) {
    this.loaded = false;
    await this.page.goto(url, { waitUntil: 'load' });
    this.loaded = true;
  }

  async reload() {
    this.loaded = false;
    await this.page.reload({ waitUntil: 'load' });
    this.loaded = true;
  }

  setViewport(size) { return this.page.setViewport(size); }
  evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }

  async waitFor(fn, ...rest) {
    const { args, timeout } = waitArguments(rest);
    const handle = await this.page.waitForFunction(fn, { timeout, polling: 50 }, ...args);
    const value = await handle.jsonValue();
    await handle.dispose();
    return value;
  }

  async click(target) {
    const [selector, n] = selectTarget(target);
    if (n === 0) return this.page.click(selector);
    const all = await this.page.$$(selector);
    const element = all[n < 0 ? all.length + n : n];
    if (!element) throw new Error(`no element ${selector} [${n}]`);
    await element.click();
    await Promise.all(all.map((e) => e.dispose()));
  }

  async type(target, text) {
    if (target !== null) await this.focus(target);
    await this.page.keyboard.type(text);
  }

  async press(key) {
    const keys = key.split('+').map((k) => (k === 'Space' ? ' ' : k));
    const main = keys.pop();
    for (const modifier of keys) await this.page.keyboard.down(modifier);
    await this.page.keyboard.press(main);
    for (const modifier of keys.reverse()) await this.page.keyboard.up(modifier);
  }

  async chooseFile(target, fileName, bytes) {
    const [selector, n] = selectTarget(target);
    const all = await this.page.$$(selector);
    const input = all[n < 0 ? all.length + n : n];
    if (!input) throw new Error(`no element ${selector} [${n}]`);
    await input.uploadFile(this.fileFor(fileName, bytes));
    await Promise.all(all.map((e) => e.dispose()));
  }

  async screenshot() { return Buffer.from(await this.page.screenshot()); }

  // The reload is asked for; the dialog, where the page asks, answered.
  async leave(answer) {
    if (answer !== 'stay' && answer !== 'leave') throw new Error(`leave('stay' or 'leave'), not ${answer}`);
    let asked = false;
    const dialog = new Promise((resolve) => {
      this.onDialog = async (d) => {
        if (d.type() !== 'beforeunload') return;
        asked = true;
        if (answer === 'leave') await d.accept(); else await d.dismiss();
        resolve(true);
      };
      this.page.on('dialog', this.onDialog);
    });
    this.loaded = false;
    const reloaded = this.page.reload({ waitUntil: 'load' }).then(() => false, (error) => {
      if (asked) return true;
      throw error;
    });
    try {
      await Promise.race([dialog, reloaded]);
      if (!asked || answer === 'leave') await reloaded;
      else reloaded.catch(() => {});  // the reload that never comes
    } finally {
      this.page.off('dialog', this.onDialog);
      this.loaded = true;
    }
    return { asked };
  }

  close() { return this.context.close(); }
}

class PuppeteerBrowser {
  async start() {
    const puppeteer = require('puppeteer-core');
    const env = { ...process.env, ...home() };
    const common = { headless: true, env, protocolTimeout: 4 * defaultTimeout };
    this.browser = await puppeteer.launch(name === 'firefox'
      ? {
        ...common,
        browser: 'firefox',
        executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
        // The downloads panel, opened at each download, would take the
        // keyboard from the page.
        extraPrefsFirefox: { 'browser.download.alwaysOpenPanel': false },
      }
      : { ...common, executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
    this.version = await this.browser.version();
  }

  async open(file, options = {}) {
    const page = new PuppeteerPage(this.browser, options.label || 'page');
    await page.start(pathToFileURL(withScripts(file, options.before)).href, options);
    return page;
  }

  close() { return this.browser.close(); }
}

// ---------------------------------------------------------------------------
// WebKit: WebKitWebDriver and MiniBrowser, W3C WebDriver over HTTP. Each
// page is a browser of its own (its own storage, HOME and download folder),
// as each of the other engines' pages is a context of its own.
const keyCodes = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009',
  Alt: '\uE00A', Escape: '\uE00C', Space: '\uE00D', PageUp: '\uE00E', PageDown: '\uE00F',
  End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
  ArrowDown: '\uE015', Delete: '\uE017', Meta: '\uE03D',
};

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The processes started here, ended with this one.
const drivers = new Set();

// The MiniBrowser WebKitGTK's library package installs (its folder is the
// machine's multiarch one).
function miniBrowser() {
  if (process.env.MINIBROWSER) return process.env.MINIBROWSER;
  const listed = spawnSync('dpkg', ['-L', 'libwebkit2gtk-4.1-0'], { encoding: 'utf8' });
  const found = (listed.stdout || '').split('\n').find((line) => line.endsWith('/MiniBrowser'));
  if (!found) throw new Error('no MiniBrowser: scripts/install-deps --web installs libwebkit2gtk-4.1-0');
  return found;
}
process.on('exit', () => { for (const driver of drivers) driver.kill('SIGKILL'); });

class WebDriverPage extends Page {
  async start(url, options) {
    if (options.colorScheme) throw new Error(lacks('colorScheme'));
    const env = { ...process.env, ...home() };
    // Downloads go to the user's download folder, here the page's own.
    fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${this.downloads}"\n`);
    // MiniBrowser's toolbar would keep its window wider than a phone's
    // screen: its widgets may shrink.
    fs.mkdirSync(path.join(env.XDG_CONFIG_HOME, 'gtk-3.0'));
    fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, 'gtk-3.0', 'gtk.css'),
      '* { min-width: 0; min-height: 0; padding: 0; margin: 0; font-size: 1px; }\n');
    this.port = await freePort();
    this.driver = spawn(process.env.WEBKIT_DRIVER || 'WebKitWebDriver', [`--port=${this.port}`],
      { env, stdio: ['ignore', 'ignore', 'pipe'] });
    drivers.add(this.driver);
    let driverErrors = '';
    this.driver.stderr.on('data', (chunk) => { driverErrors += chunk; });
    const exited = new Promise((resolve) => this.driver.on('exit', (code) => resolve(code)));
    const end = Date.now() + 20000;
    for (;;) {
      const ready = await this.command('GET', '/status', undefined, 2000).then((v) => v.ready, () => false);
      if (ready) break;
      if (this.driver.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${driverErrors}`);
      if (Date.now() > end) throw new Error(`WebKitWebDriver not ready: ${driverErrors}`);
      await Promise.race([new Promise((resolve) => setTimeout(resolve, 50)), exited]);
    }
    const binary = miniBrowser();
    // Without a display the session is never made: bounded.
    const session = await this.command('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
    }, 30000).catch((error) => {
      throw new Error(`no WebKit session (DISPLAY ${process.env.DISPLAY}): ${error.message}`);
    });
    this.session = `/session/${session.sessionId}`;
    this.version = session.capabilities.browserVersion;
    await this.command('POST', `${this.session}/timeouts`, { script: 4 * defaultTimeout, pageLoad: defaultTimeout });
    await this.setViewport(options.viewport || { width: 1280, height: 720 });
    await this.goto(url);
  }

  async command(method, where, body, timeout = 5 * defaultTimeout) {
    const response = await fetch(`http://127.0.0.1:${this.port}${where}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    });
    const reply = await response.json();
    if (!response.ok) {
      const { error, message } = reply.value || {};
      throw new Error(`${method} ${where}: ${error}${message ? `: ${message}` : ''}`);
    }
    return reply.value;
  }

  goto(url) { return this.command('POST', `${this.session}/url`, { url }); }
  reload() { return this.command('POST', `${this.session}/refresh`, {}); }

  // The window made as much larger than the viewport as its frame takes.
  async setViewport({ width, height }) {
    let size = { width, height };
    for (let tries = 0; tries < 3; tries++) {
      await this.command('POST', `${this.session}/window/rect`, size);
      const inner = await this.evaluate(() => [window.innerWidth, window.innerHeight]);
      if (inner[0] === width && inner[1] === height) return;
      size = { width: size.width + width - inner[0], height: size.height + height - inner[1] };
    }
    throw new Error(`the WebKit window gives no ${width} x ${height} viewport`);
  }

  async evaluate(fn, ...args) {
    const reply = await this.command('POST', `${this.session}/execute/async`, {
      script: `const done = arguments[arguments.length - 1];
        const args = Array.prototype.slice.call(arguments, 0, -1);
        Promise.resolve().then(() => (${fn}).apply(null, args)).then(
          (value) => done({ value: value === undefined ? null : value, undefined: value === undefined }),
          (error) => done({ error: String(error && error.message || error) }));`,
      args,
    });
    if (reply.error !== undefined) throw new Error(`in the page: ${reply.error}`);
    return reply.undefined ? undefined : reply.value;
  }

  async waitFor(fn, ...rest) {
    const { args, timeout } = waitArguments(rest);
    const value = await this.evaluate((source, given, limit) => new Promise((resolve, reject) => {
      const condition = new Function(`return (${source}).apply(null, arguments);`);
      const end = Date.now() + limit;
      (function look() {
        Promise.resolve().then(() => condition(...given)).then((v) => {
          if (v) resolve({ v });
          else if (Date.now() > end) resolve(null);
          else setTimeout(look, 50);
        }, reject);
      }());
    }), fn.toString(), args, timeout);
    if (value === null) throw new Error(`waited ${timeout} ms in vain for ${fn}`);
    return value.v;
  }

  async element(target) {
    const [selector, n] = selectTarget(target);
    const all = await this.command('POST', `${this.session}/elements`, { using: 'css selector', value: selector });
    const found = all[n < 0 ? all.length + n : n];
    if (!found) throw new Error(`no element ${selector} [${n}]`);
    return Object.values(found)[0];
  }

  async click(target) {
    await this.command('POST', `${this.session}/element/${await this.element(target)}/click`, {});
  }

  async keys(list) {
    const actions = [];
    for (const [kind, value] of list) actions.push({ type: kind, value });
    await this.command('POST', `${this.session}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.command('DELETE', `${this.session}/actions`);
  }

  async type(target, text) {
    if (target !== null) await this.focus(target);
    const list = [];
    for (const c of text) list.push(['keyDown', c], ['keyUp', c]);
    await this.keys(list);
  }

  async press(key) {
    const codes = key.split('+').map((k) => {
      if (keyCodes[k]) return keyCodes[k];
      if (k.length === 1) return k;
      throw new Error(`no key ${k}`);
    });
    await this.keys([...codes.map((c) => ['keyDown', c]), ...codes.reverse().map((c) => ['keyUp', c])]);
  }

  async chooseFile(target, fileName, bytes) {
    const file = this.fileFor(fileName, bytes);
    await this.command('POST', `${this.session}/element/${await this.element(target)}/value`, { text: file });
  }

  async screenshot() {
    return Buffer.from(await this.command('GET', `${this.session}/screenshot`), 'base64');
  }

  leave() { throw new Error(lacks('leaveDialog')); }

  async close() {
    await this.command('DELETE', this.session).catch(() => {});
    this.driver.kill();
    drivers.delete(this.driver);
  }
}

// MiniBrowser needs an X display; without one (no DISPLAY), an Xvfb of the
// browser's own, on a display number the X server picks itself, so that
// runs side by side never take the same one.
function startDisplay() {
  if (process.env.DISPLAY) return Promise.resolve();
  const xvfb = spawn(process.env.XVFB || 'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  drivers.add(xvfb);
  let errors = '';
  xvfb.stderr.on('data', (chunk) => { errors += chunk; });
  return new Promise((resolve, reject) => {
    let told = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb gave no display: ${errors}`)), 30000);
    xvfb.on('error', (error) => { clearTimeout(timer); reject(error); });
    xvfb.on('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb ended (${code}): ${errors}`)); });
    xvfb.stdio[3].on('data', (chunk) => {
      told += chunk;
      if (!told.includes('\n')) return;
      clearTimeout(timer);
      xvfb.removeAllListeners('exit');
      // It ends with this process, and keeps it from ending no sooner.
      xvfb.unref();
      xvfb.stderr.unref();
      xvfb.stdio[3].unref();
      process.env.DISPLAY = `:${told.trim()}`;
      resolve();
    });
  });
}

class WebDriverBrowser {
  constructor() { this.pages = new Set(); }
  start() { return startDisplay(); }

  async open(file, options = {}) {
    const page = new WebDriverPage(options.label || 'page');
    this.pages.add(page);
    await page.start(pathToFileURL(withScripts(file, options.before)).href, options);
    this.version = page.version;
    return page;
  }

  async close() {
    for (const page of this.pages) {
      if (drivers.has(page.driver)) await page.close();
    }
  }
}

// ---------------------------------------------------------------------------
async function launch() {
  const browser = name === 'webkit' ? new WebDriverBrowser() : new PuppeteerBrowser();
  await browser.start();
  return browser;
}

const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

async function accessibilityViolations(page) {
  await page.evaluate((source) => {
    if (!window.axe) (0, eval)(source);
  }, axeSource);
  return page.evaluate(async () => {
    // No preload: it fetches the style sheets again, a request after
    // loading that the page itself never makes (and file: refuses).
    const result = await window.axe.run(document, { resultTypes: ['violations'], preload: false });
    return result.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help, targets: v.nodes.map((node) => node.target.join(' ')),
    }));
  });
}

module.exports = { name, can, lacks, check, launch, accessibilityViolations };
