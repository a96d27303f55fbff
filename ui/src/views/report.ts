import type { LocalApiClient } from '../api/client';

// The vault report as a download: saved from the vault view, and offered before an erase.

export function reportFileName(now: Date): string {
  return `corvane-vardel-report-${now.toISOString().slice(0, 10)}.json`;
}

export interface Downloader {
  createObjectURL: (blob: Blob) => string;
  revokeObjectURL: (url: string) => void;
  /** Starts the browser's download of `url` under `name`. */
  start: (url: string, name: string) => void;
}

export function browserDownloader(): Downloader {
  return {
    createObjectURL: (blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url) => URL.revokeObjectURL(url),
    start: (url, name) => {
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.click();
    },
  };
}

/** Saves the vault report; a host that cannot be reached saves nothing. True once saved. */
export async function saveReport(
  api: Pick<LocalApiClient, 'exportReport'>,
  now: () => Date,
  downloader: Downloader,
): Promise<boolean> {
  let text: string;
  try {
    text = await api.exportReport();
  } catch {
    return false;
  }
  const url = downloader.createObjectURL(new Blob([text], { type: 'application/json' }));
  downloader.start(url, reportFileName(now()));
  // The download has its own reference by now; the address is not needed any longer.
  downloader.revokeObjectURL(url);
  return true;
}
