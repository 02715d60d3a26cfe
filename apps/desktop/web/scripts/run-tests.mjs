// Compiles the *.test.ts files of one kind (tests/unit or tests/browser) with
// esbuild and runs them with node's own test runner, as the oldest supported
// Node.js would.
// Usage: node scripts/run-tests.mjs <unit|browser> --out <dir> [-- runner args]
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { mkdir, rm } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const kind = process.argv[2];
if (kind !== 'unit' && kind !== 'browser') {
  console.error('[swaylet] usage: run-tests.mjs <unit|browser> --out <dir>');
  process.exit(2);
}
const outAt = process.argv.indexOf('--out');
const outdir = resolve(outAt > 0 ? process.argv[outAt + 1] : join(webDir, 'dist-tests', kind));

const testDir = join(webDir, 'tests', kind);
const entries = readdirSync(testDir)
  .filter((name) => name.endsWith('.test.ts'))
  .map((name) => join(testDir, name));
if (entries.length === 0) {
  console.error(`[swaylet] no *.test.ts files in ${testDir}`);
  process.exit(1);
}

await rm(outdir, { recursive: true, force: true });
await mkdir(outdir, { recursive: true });
await esbuild.build({
  absWorkingDir: webDir,
  entryPoints: entries,
  outdir,
  outExtension: { '.js': '.mjs' },
  bundle: true,
  platform: 'node',
  format: 'esm',
  target: 'node18',
  jsx: 'automatic',
  jsxImportSource: 'preact',
  // The browser driver is loaded at run time from this folder's node_modules.
  external: ['playwright-core'],
  logLevel: 'warning',
});

const compiled = readdirSync(outdir)
  .filter((name) => name.endsWith('.test.mjs'))
  .map((name) => join(outdir, name));
// Every test process sees only what the oldest supported Node.js offers
// (oldest-node.cjs), whichever Node.js runs them.
const guard = join(webDir, 'scripts', 'oldest-node.cjs');
const nodeOptions = [process.env.NODE_OPTIONS, `--require ${JSON.stringify(guard)}`].filter(Boolean).join(' ');
const result = spawnSync(process.execPath, ['--test', ...compiled], {
  stdio: 'inherit',
  cwd: webDir,
  env: { ...process.env, NODE_OPTIONS: nodeOptions, SWAYLET_WEB_DIR: webDir },
});
process.exit(result.status ?? 1);
