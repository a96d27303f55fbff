// A file picked in the page, to its verdict on screen, against the host's own analysis of a
// file of the same size, measured in the same run. Prints figures; asserts nothing. A third
// figure sends the same upload from a plain HTTP client, which separates the host's cost of an
// upload from the browser's.
//
//   node bench/page_upload_bench.mjs path/to/corvane-vardel [--mib 20] [--rounds 3]
//
// Needs the interface's npm packages (ui/node_modules) and Debian's chromium. The host runs with
// a throw-away home; the page runs headless. Every round uses fresh random content, so no result
// comes from a cache.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = await import(pathToFileURL(join(root, 'ui/node_modules/playwright-core/index.mjs')).href);

const args = process.argv.slice(2);
const binary = args.find((a) => !a.startsWith('--') && !/^\d+$/.test(a));
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const mib = option('--mib', 20);
const rounds = option('--rounds', 3);
if (!binary || !existsSync(binary)) {
  console.error('usage: node bench/page_upload_bench.mjs path/to/corvane-vardel [--mib 20] [--rounds 3]');
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function answers(port) {
  try {
    return (
      await fetch(`http://127.0.0.1:${port}/api/local/ping`, {
        signal: AbortSignal.timeout(500),
      })
    ).ok;
  } catch {
    return false;
  }
}

// The host with a home of its own; its window programs only record the address it opens.
async function startHost() {
  const ports = [17420, 17421, 17422, 17423, 17424, 17425];
  for (const port of ports) {
    if (await answers(port)) throw new Error(`a host already answers on 127.0.0.1:${port}; stop it first`);
  }
  const home = mkdtempSync(join(tmpdir(), 'cv-bench-home-'));
  const stubs = join(home, 'bin');
  const config = join(home, '.config');
  for (const dir of [stubs, config]) mkdirSync(dir, { recursive: true, mode: 0o700 });
  const opened = join(home, 'opened.log');
  for (const name of ['microsoft-edge', 'google-chrome', 'chromium', 'chromium-browser', 'xdg-open']) {
    writeFileSync(join(stubs, name), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
    chmodSync(join(stubs, name), 0o755);
  }
  const child = spawn(binary, [], {
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: config,
      PATH: `${stubs}:${process.env.PATH ?? ''}`,
    },
    stdio: 'ignore',
  });
  const stop = () => {
    child.kill('SIGTERM');
    rmSync(home, { recursive: true, force: true });
  };
  for (const deadline = Date.now() + 30_000; Date.now() < deadline; await sleep(100)) {
    for (const port of ports) {
      if (!(await answers(port))) continue;
      const base = `http://127.0.0.1:${port}/`;
      for (let i = 0; i < 300; i++, await sleep(100)) {
        const lines = existsSync(opened) ? readFileSync(opened, 'utf8').split('\n') : [];
        const url = lines.map((l) => l.replace(/^--app=/, '')).find((l) => l.startsWith(`${base}#token=`));
        if (url) return { base, home, windowUrl: url, stop };
      }
    }
  }
  stop();
  throw new Error('the host never answered on 127.0.0.1:17420-17425');
}

const host = await startHost();
const files = mkdtempSync(join(tmpdir(), 'cv-bench-files-'));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium',
  headless: true,
  // Nothing leaves the machine: every other host name fails to resolve. (Intercepting requests
  // instead would send every upload's body through the test driver and time that.)
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--no-first-run',
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  ],
});
try {
  const page = await (await browser.newContext()).newPage();
  let token = '';
  page.on('response', async (r) => {
    if (r.url().endsWith('/api/local/ping') && r.ok()) token = (await r.json()).launchToken ?? token;
  });
  await page.goto(host.windowUrl);
  for (let waited = 0; !token && waited < 30_000; waited += 100) await sleep(100);
  if (!token) throw new Error('the page never got the host token');
  await page.locator('input[type="file"]').first().waitFor({ state: 'attached' });

  const picked = [];
  const analysed = [];
  const uploaded = [];
  for (let round = 0; round < rounds; round++) {
    // The reference: the host reads and analyses a file of the same size from disk.
    const reference = join(files, `reference-${round}.bin`);
    writeFileSync(reference, randomBytes(mib << 20));
    const t0 = performance.now();
    const res = await fetch(`${host.base}api/local/scan-path`, {
      method: 'POST',
      headers: { 'X-Vardel-Token': token, 'Content-Type': 'application/json' },
      body: JSON.stringify({ path: reference }),
    });
    analysed.push(performance.now() - t0);
    if (!res.ok) throw new Error(`scan-path answered ${res.status}: ${await res.text()}`);

    // The same upload from a plain HTTP client: what the host's side of the page's upload costs,
    // without the browser's own way of sending a picked file.
    const direct = join(files, `direct-${round}.bin`);
    writeFileSync(direct, randomBytes(mib << 20));
    const bytes = readFileSync(direct);
    const t2 = performance.now();
    const status = await new Promise((resolve, reject) => {
      const url = new URL(`${host.base}api/local/scan-upload?name=direct-${round}.bin`);
      const req = request(
        {
          host: url.hostname,
          port: url.port,
          path: url.pathname + url.search,
          method: 'POST',
          headers: {
            'X-Vardel-Token': token,
            'Content-Type': 'application/octet-stream',
            'Content-Length': bytes.length,
          },
        },
        (res) => res.resume().on('end', () => resolve(res.statusCode)),
      );
      req.on('error', reject);
      req.end(bytes);
    });
    uploaded.push(performance.now() - t2);
    if (status !== 200) throw new Error(`scan-upload answered ${status}`);

    // The same size picked in the page, until its row is in the history on screen.
    const name = `picked-${round}.bin`;
    const file = join(files, name);
    writeFileSync(file, randomBytes(mib << 20));
    const t1 = performance.now();
    await page.locator('input[type="file"]').first().setInputFiles(file);
    await page.waitForFunction(
      (n) => [...document.querySelectorAll('.history-name')].some((e) => e.textContent === n),
      name,
      { timeout: 120_000, polling: 5 },
    );
    picked.push(performance.now() - t1);
  }
  const p = median(picked);
  const a = median(analysed);
  console.log(`${mib} MiB file, median of ${rounds}`);
  console.log(`  picked in the page to its verdict on screen  ${p.toFixed(0).padStart(6)} ms`);
  console.log(`  the host's own analysis (scan-path)          ${a.toFixed(0).padStart(6)} ms`);
  console.log(`  ratio                                        ${(p / a).toFixed(2).padStart(6)}   (aim <= 1.5)`);
  const u = median(uploaded);
  console.log(`  the same upload from a plain HTTP client     ${u.toFixed(0).padStart(6)} ms`);
  console.log(
    `  ratio to the host's own analysis             ${(u / a).toFixed(2).padStart(6)}   (the rest is the browser's sending)`,
  );
} finally {
  await browser.close();
  host.stop();
  rmSync(files, { recursive: true, force: true });
}
