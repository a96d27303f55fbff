import type { LocalAvScanResult, SandboxSpecimen } from '../../api/types';

/** Where the bytes of a result can still be found when the user asks for a cloud run. */
export type SandboxSource = { kind: 'file'; read: () => Promise<ArrayBuffer> } | { kind: 'text'; content: string };

// Keyed by name and digest rather than by object, so the copy a dismissal makes still finds
// its file; equal digests mean equal bytes, so a collision would send the same content.
const sources = new Map<string, SandboxSource>();
const keyOf = (r: Pick<LocalAvScanResult, 'filename' | 'sha256'>) => `${r.filename}\u0000${r.sha256}`;

/** Keeps a handle to what was scanned: a picked or dropped file, or a specimen's text. */
export function rememberSource(result: LocalAvScanResult, source: SandboxSource): void {
  sources.set(keyOf(result), source);
}

export function forgetSources(): void {
  sources.clear();
}

/** True when a cloud run has something to send: a kept handle or a file on the host's disk. */
export function hasSandboxSource(result: LocalAvScanResult): boolean {
  return sources.has(keyOf(result)) || Boolean(result.local_path);
}

/** What the relay receives for this result, or null when the page holds nothing to send. */
export async function sandboxSpecimen(result: LocalAvScanResult): Promise<SandboxSpecimen | null> {
  const source = sources.get(keyOf(result));
  if (source?.kind === 'file') return { filename: result.filename, bytes: new Uint8Array(await source.read()) };
  if (source?.kind === 'text') return { filename: result.filename, content: source.content };
  if (result.local_path) return { filename: result.filename, localPath: result.local_path };
  return null;
}
