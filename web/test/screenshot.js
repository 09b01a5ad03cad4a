// Takes the README's picture of the page (docs/web-page.png): the example
// night loaded, the first lone V completed by typing.
//   node web/test/screenshot.js [OUTPUT.png]
// Uses the page in build/web/web/page (scripts/build-web) and the browser
// VARKON_ENGINE names (web/test/engine.js; Chromium when unset).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const engine = require('./engine');

const root = path.resolve(__dirname, '..', '..');
const output = process.argv[2] || path.join(root, 'docs/web-page.png');

(async () => {
  const browser = await engine.launch();
  const page = await browser.open(path.join(root, 'build/web/web/page/index.html'),
    { viewport: { width: 1000, height: 1150 } });
  await page.waitForSelector('body[data-ready="true"]');
  await page.chooseFile('#file-input', 'night.sum', fs.readFileSync(path.join(root, 'examples/night.sum')));
  await page.waitFor(() => Number(document.body.dataset.conversions || 0) > 0);
  await page.type('.complete input', 'a 3 V 4 145');
  await page.waitFor(() => /Written as/.test(document.querySelector('.complete output').textContent));
  await page.focus(['.complete input', 1], { preventScroll: true });
  await page.evaluate(() => window.scrollTo(0, 0));
  fs.writeFileSync(output, await page.screenshot());
  await page.close();
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
