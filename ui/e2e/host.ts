import { spawn, type ChildProcess } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const FIXED_PORTS = [17420, 17421, 17422, 17423, 17424, 17425];
// Browsers and openers the host may try for its application window; stubs keep it headless.
const WINDOW_PROGRAMS = [
  'microsoft-edge',
  'microsoft-edge-stable',
  'google-chrome',
  'chromium',
  'chromium-browser',
  'xdg-open',
];

export interface RunningHost {
  baseUrl: string;
  port: number;
  /** The isolated home the host runs with (its Downloads and Desktop live here). */
  home: string;
  /** The address the host opened its window at: the page with its one-time token value. */
  windowUrl: string;
  /**
   * A further one-time value, made the way a second launch of the same user makes one: with
   * the key from the instance's owner-only file in its data folder.
   */
  freshTicket: () => string;
  stop: () => Promise<void>;
}

async function pingAnswers(port: number): Promise<boolean> {
  try {
    const res = await fetch(`http://127.0.0.1:${port}/api/local/ping`, { signal: AbortSignal.timeout(500) });
    return res.status === 200;
  } catch {
    return false;
  }
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Starts the host binary with an isolated home and finds its port by polling the ping on the
 * fixed ports. Ports that already answered before the start belong to someone else's instance
 * and are not counted.
 */
export async function startHost(binary: string): Promise<RunningHost> {
  if (!existsSync(binary)) throw new Error(`CV_HOST_BIN points at ${binary}, which does not exist`);
  const home = mkdtempSync(join(tmpdir(), 'cv-e2e-home-'));
  const stubs = join(home, 'bin');
  const config = join(home, '.config');
  for (const dir of [stubs, config]) mkdirSync(dir, { recursive: true, mode: 0o700 });
  // The window programs record what they were asked to open, and open nothing.
  const opened = join(home, 'opened.log');
  for (const name of WINDOW_PROGRAMS) {
    const file = join(stubs, name);
    writeFileSync(file, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
    chmodSync(file, 0o755);
  }

  const busyBefore = new Set<number>();
  for (const port of FIXED_PORTS) if (await pingAnswers(port)) busyBefore.add(port);
  if (busyBefore.size === FIXED_PORTS.length) {
    throw new Error('every fixed port 17420-17425 already has a running instance; stop them first');
  }

  const child: ChildProcess = spawn(binary, [], {
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: config, PATH: `${stubs}:${process.env.PATH ?? ''}` },
    stdio: 'ignore',
  });
  let exited: number | null = null;
  child.on('exit', (code) => {
    exited = code ?? -1;
  });

  const stop = async () => {
    if (exited === null) {
      child.kill('SIGTERM');
      for (let i = 0; i < 20 && exited === null; i++) await sleep(100);
      if (exited === null) child.kill('SIGKILL');
    }
    rmSync(home, { recursive: true, force: true });
  };

  // A loaded machine may take a while to start the host; the deadline is in time, not tries.
  const deadline = Date.now() + 30_000;
  while (Date.now() < deadline) {
    if (exited !== null) {
      await stop();
      throw new Error(`host exited with status ${exited} before answering (another instance on the fixed ports?)`);
    }
    for (const port of FIXED_PORTS) {
      if (busyBefore.has(port) || !(await pingAnswers(port))) continue;
      const baseUrl = `http://127.0.0.1:${port}/`;
      const windowUrl = await openedAddress(opened, baseUrl);
      const freshTicket = () => ticketFrom(join(config, 'CorvaneVardel', 'instance.json'));
      return { baseUrl, port, home, windowUrl, freshTicket, stop };
    }
    await sleep(100);
  }
  await stop();
  throw new Error('host did not answer the ping on 17420-17425 within 30 s');
}

// The window opens right after the host answers; the stub writes its arguments a moment later.
async function openedAddress(log: string, baseUrl: string): Promise<string> {
  for (let attempt = 0; attempt < 300; attempt++) {
    const lines = existsSync(log) ? readFileSync(log, 'utf8').split('\n') : [];
    const url = lines.map((l) => l.replace(/^--app=/, '')).find((l) => l.startsWith(`${baseUrl}#token=`));
    if (url) return url;
    await sleep(100);
  }
  throw new Error(`the host opened no window at ${baseUrl}#token=...`);
}

// A window ticket: a random nonce and its HMAC-SHA-256 under the instance's window key.
function ticketFrom(instanceFile: string): string {
  const { windowKey } = JSON.parse(readFileSync(instanceFile, 'utf8')) as { windowKey: string };
  const nonce = randomBytes(16).toString('hex');
  return nonce + createHmac('sha256', windowKey).update(nonce).digest('hex');
}
