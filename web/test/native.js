// The native programs the page's tests hold it to: varkon itself, for the
// bytes and the report the page must give on the same observations, and the
// generator of the benchmarks, for nights of any size. Each works in a
// folder of its own under the test's `work` folder.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const program = process.env.VARKON_PROGRAM || path.join(root, 'build/gcc/varkon');
const generator = process.env.VARKON_GENERATOR || path.join(root, 'build/gcc/bench/generate_observations');

// Converts `bytes` with the native program: its exit status, the report it
// printed (without its line end), the result file's bytes and the seconds
// the run took.
function convertNatively(work, bytes) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(folder, 'in.sum'), bytes);
  const started = process.hrtime.bigint();
  const run = spawnSync(program, ['in.sum', 'out.txt'], { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const result = fs.readFileSync(path.join(folder, 'out.txt'));
  fs.rmSync(folder, { recursive: true, force: true });
  return { status: run.status, report: run.stdout.toString('latin1').trimEnd(), result, seconds };
}

// The generator's night of `rows` rows from `seed`, as bytes.
function generated(work, seed, rows) {
  const file = path.join(work, `generated-${seed}-${rows}.sum`);
  const run = spawnSync(generator, [String(seed), String(rows), file]);
  assert.equal(run.status, 0, `generate_observations: ${run.stderr}`);
  return fs.readFileSync(file);
}

module.exports = { convertNatively, generated, program };
