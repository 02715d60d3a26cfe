// Bundles the web interface into one folder: index.html, icon.svg and
// assets/index.{js,css}. Usage: node scripts/build.mjs --outdir <dir>
// [--entry <file>] (the browser tests bundle pages of their own the same way).
import { copyFile, mkdir, rm } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');

function option(name) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : undefined;
}

const outdir = resolve(option('--outdir') ?? join(webDir, 'dist'));
const entry = option('--entry') ?? 'src/main.tsx';

await rm(join(outdir, 'assets'), { recursive: true, force: true });
await mkdir(join(outdir, 'assets'), { recursive: true });

await esbuild.build({
  absWorkingDir: webDir,
  entryPoints: { index: entry },
  outdir: join(outdir, 'assets'),
  entryNames: '[name]',
  bundle: true,
  format: 'esm',
  // WebKitGTK 2.40 (Debian 12) and any current Chromium run this.
  target: ['es2020', 'safari15'],
  jsx: 'automatic',
  jsxImportSource: 'preact',
  minify: true,
  legalComments: 'none',
  logLevel: 'warning',
});

await copyFile(join(webDir, 'index.html'), join(outdir, 'index.html'));
await copyFile(join(webDir, 'public', 'icon.svg'), join(outdir, 'icon.svg'));
