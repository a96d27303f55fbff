import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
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
  for (const name of WINDOW_PROGRAMS) {
    const file = join(stubs, name);
    writeFileSync(file, '#!/bin/sh\nexit 0\n');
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
      if (!busyBefore.has(port) && (await pingAnswers(port))) {
        return { baseUrl: `http://127.0.0.1:${port}/`, port, home, stop };
      }
    }
    await sleep(100);
  }
  await stop();
  throw new Error('host did not answer the ping on 17420-17425 within 30 s');
}
