// Takes the pictures of the page in the docs: the example night loaded, a
// lone V completed by typing and one typed with a part it drops, on a
// desktop (docs/web-page.png, 1280 px wide) and on a phone
// (docs/web-page-320.png, 320 px wide).
//   node web/test/screenshot.js [FOLDER]
// Uses the page in build/web/web/page (scripts/build-web) and the system's
// Chromium.
'use strict';

const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..', '..');
const folder = process.argv[2] || path.join(root, 'docs');

async function picture(browser, width, height, file) {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.goto(pathToFileURL(path.join(root, 'build/web/web/page/index.html')).href);
  await page.waitForSelector('body[data-ready="true"]');
  await page.setInputFiles('#file-input', path.join(root, 'examples/night.sum'));
  await page.waitForFunction(() => Number(document.body.dataset.conversions || 0) > 0);
  await page.locator('.complete input').nth(0).type('a 3 V 4 145');
  await page.locator('.complete input').nth(1).type('a12V3b');
  await page.waitForFunction(() => document.querySelectorAll('.complete output .written').length === 2);
  await page.locator('.complete input').nth(2).focus({ preventScroll: true });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(folder, file) });
  await page.close();
}

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox'],
  });
  await picture(browser, 1280, 1100, 'web-page.png');
  await picture(browser, 320, 1500, 'web-page-320.png');
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
