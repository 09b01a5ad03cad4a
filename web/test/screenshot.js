// Takes the README's picture of the page (docs/web-page.png): the example
// night loaded, the first lone V completed by typing.
//   node web/test/screenshot.js [OUTPUT.png]
// Uses the page in build/web/web/page (scripts/build-web) and the system's
// Chromium, as the page's test does.
'use strict';

const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..', '..');
const output = process.argv[2] || path.join(root, 'docs/web-page.png');

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox'],
  });
  const page = await browser.newPage({ viewport: { width: 1000, height: 1150 } });
  await page.goto(pathToFileURL(path.join(root, 'build/web/web/page/index.html')).href);
  await page.waitForSelector('body[data-ready="true"]');
  await page.setInputFiles('#file-input', path.join(root, 'examples/night.sum'));
  await page.waitForFunction(() => Number(document.body.dataset.conversions || 0) > 0);
  await page.locator('.complete input').first().type('a 3 V 4 145');
  await page.waitForFunction(() => /Written as/.test(document.querySelector('.complete output').textContent));
  await page.locator('.complete input').nth(1).focus({ preventScroll: true });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: output });
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
