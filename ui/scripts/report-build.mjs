// Checks the shape of the built tree that the host embeds and prints the gzipped sizes of
// the script and stylesheet. Exits non-zero when the tree would not work under the host's CSP.
import { readdirSync, readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';

const dist = new URL('../dist/', import.meta.url);
const problems = [];

const assets = readdirSync(new URL('assets/', dist));
const scripts = assets.filter((f) => f.endsWith('.js'));
const styles = assets.filter((f) => f.endsWith('.css'));
if (scripts.length !== 1) problems.push(`expected one script under assets/, found ${scripts.length}`);
if (styles.length !== 1) problems.push(`expected one stylesheet under assets/, found ${styles.length}`);
const stray = assets.filter((f) => !/\.(js|css|woff2)$/.test(f));
if (stray.length > 0) problems.push(`unexpected files under assets/: ${stray.join(', ')}`);

const html = readFileSync(new URL('index.html', dist), 'utf8');
for (const tag of html.match(/<script\b[^>]*>[\s\S]*?<\/script>/g) ?? []) {
  if (!/\ssrc="\/assets\/[^"]+\.js"/.test(tag) || !/>\s*<\/script>$/.test(tag)) {
    problems.push(`inline or foreign script in index.html: ${tag.slice(0, 80)}`);
  }
  if (!/\scrossorigin\b/.test(tag)) problems.push('module script lacks crossorigin');
}
if (!/<link rel="stylesheet" crossorigin href="\/assets\/[^"]+\.css">/.test(html)) {
  problems.push('stylesheet link under /assets/ with crossorigin not found');
}

const png = readFileSync(new URL('logo.png', dist));
if (png.readUInt32BE(16) !== 512 || png.readUInt32BE(20) !== 512) problems.push('logo.png is not 512x512');

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
for (const file of [...scripts, ...styles]) {
  const bytes = readFileSync(new URL(`assets/${file}`, dist));
  console.log(`bundle ${file}: ${kib(bytes.length)} raw, ${kib(gzipSync(bytes, { level: 9 }).length)} gzipped`);
}
const fonts = assets.filter((f) => f.endsWith('.woff2'));
const fontBytes = fonts.reduce((sum, f) => sum + readFileSync(new URL(`assets/${f}`, dist)).length, 0);
console.log(`fonts: ${fonts.length} woff2 files, ${kib(fontBytes)}`);

if (problems.length > 0) {
  for (const p of problems) console.error(`build check: ${p}`);
  process.exit(1);
}
