// Takes the pictures of the page in the docs: the example night loaded, a
// lone V completed by typing and one typed with a part it drops, on a
// desktop (docs/web-page.png, 1280 px wide), on a phone
// (docs/web-page-320.png, 320 px wide) and on a desktop in the dark colour
// scheme (docs/web-page-dark.png; where the engine can ask for it).
//   node web/test/screenshot.js [FOLDER]
// Uses the page in build/web/web/page (scripts/build-web) and the browser
// VARKON_ENGINE names (web/test/engine.js; Chromium when unset).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const engine = require('./engine');

const root = path.resolve(__dirname, '..', '..');
const folder = process.argv[2] || path.join(root, 'docs');

async function picture(browser, viewport, file, colorScheme) {
  const page = await browser.open(path.join(root, 'build/web/web/page/index.html'), { viewport, colorScheme });
  await page.waitForSelector('body[data-ready="true"]');
  await page.chooseFile('#file-input', 'night.sum', fs.readFileSync(path.join(root, 'examples/night.sum')));
  await page.waitFor(() => Number(document.body.dataset.conversions || 0) > 0);
  await page.type(['.complete input', 0], 'a 3 V 4 145');
  await page.type(['.complete input', 1], 'a12V3b');
  await page.waitFor(() => document.querySelectorAll('.complete output .written').length === 2);
  await page.focus(['.complete input', 2], { preventScroll: true });
  await page.evaluate(() => window.scrollTo(0, 0));
  fs.writeFileSync(path.join(folder, file), await page.screenshot());
  await page.close();
}

(async () => {
  const browser = await engine.launch();
  await picture(browser, { width: 1280, height: 1100 }, 'web-page.png');
  await picture(browser, { width: 320, height: 1500 }, 'web-page-320.png');
  if (engine.lacks('colorScheme')) console.log(`no dark picture: ${engine.lacks('colorScheme')}`);
  else await picture(browser, { width: 1280, height: 1100 }, 'web-page-dark.png', 'dark');
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
