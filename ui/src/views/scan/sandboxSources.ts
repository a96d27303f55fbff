import type { LocalAvScanResult, SandboxSource, SandboxSpecimen } from '../../api/types';

/** The sources the workbench holds, as the application state keeps them. */
export type SandboxSources = Readonly<Record<string, SandboxSource>>;

// Name and digest rather than the object, so the copy a dismissal makes still finds its file;
// equal digests mean equal bytes, so a collision would send the same content.
export const sandboxSourceKey = (r: Pick<LocalAvScanResult, 'filename' | 'sha256'>): string =>
  `${r.filename}\u0000${r.sha256}`;

/** True when a cloud run has something to send: a kept source or a file on the host's disk. */
export function hasSandboxSource(result: LocalAvScanResult, sources: SandboxSources): boolean {
  return sandboxSourceKey(result) in sources || Boolean(result.local_path);
}

/** What the relay receives for this result, or null when the page holds nothing to send. */
export async function sandboxSpecimen(
  result: LocalAvScanResult,
  sources: SandboxSources,
): Promise<SandboxSpecimen | null> {
  const source = sources[sandboxSourceKey(result)];
  if (source?.kind === 'file') return { filename: result.filename, bytes: new Uint8Array(await source.read()) };
  if (source?.kind === 'text') return { filename: result.filename, content: source.content };
  if (result.local_path) return { filename: result.filename, localPath: result.local_path };
  return null;
}
