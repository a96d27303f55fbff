import { Plus, ShieldCheck, X } from 'lucide-react';
import { useEffect, useId, useState } from 'react';
import type { LocalApiClient } from '../../api/client';
import type { AllowEntry, Exclusions } from '../../api/types';
import type { ViewProps } from '../viewProps';
import { useLatest } from '../useLatest';
import { hostProblem, SETTINGS_LABELS } from './folderLabels';

export type SettingsApi = Pick<LocalApiClient, 'exclusions' | 'changeExclusion' | 'allowList' | 'changeAllowList'>;

/** Exclusions (folders, extensions) and the allow-list, as the host keeps them. */
export function ScanSettingsCard({ state, api }: Pick<ViewProps, 'state'> & { api: SettingsApi }) {
  const lang = state.language;
  const L = SETTINGS_LABELS[lang];
  const language = useLatest(lang);
  const ids = useId();
  const [exclusions, setExclusions] = useState<Exclusions>({ folders: [], extensions: [] });
  const [allowed, setAllowed] = useState<AllowEntry[]>([]);
  const [folder, setFolder] = useState('');
  const [extension, setExtension] = useState('');
  const [hash, setHash] = useState('');
  const [problem, setProblem] = useState('');
  const native = state.native;

  useEffect(() => {
    if (!native) return;
    let gone = false;
    Promise.all([api.exclusions(), api.allowList()]).then(
      ([ex, list]) => {
        if (gone) return;
        setExclusions(ex);
        setAllowed(list);
      },
      (e: unknown) => {
        if (!gone) setProblem(hostProblem(language(), e));
      },
    );
    return () => {
      gone = true;
    };
  }, [api, native, language]);

  // A result allowed from its report joins the list outside this card: read the list again.
  const allowedFromReport = state.currentResult.allowed_by_user?.allowed_at ?? '';
  useEffect(() => {
    if (!native || allowedFromReport === '') return;
    let gone = false;
    api.allowList().then(
      (list) => {
        if (!gone) setAllowed(list);
      },
      (e: unknown) => {
        if (!gone) setProblem(hostProblem(language(), e));
      },
    );
    return () => {
      gone = true;
    };
  }, [api, native, language, allowedFromReport]);

  const change = async <T,>(call: () => Promise<T>, apply: (value: T) => void): Promise<boolean> => {
    setProblem('');
    try {
      apply(await call());
      return true;
    } catch (e) {
      setProblem(hostProblem(language(), e));
      return false;
    }
  };

  const addFolder = async () => {
    if (folder.trim() === '') return;
    if (await change(() => api.changeExclusion('add', { folder }), setExclusions)) setFolder('');
  };
  const addExtension = async () => {
    if (extension.trim() === '') return;
    if (await change(() => api.changeExclusion('add', { extension }), setExclusions)) setExtension('');
  };

  const addAllowed = async () => {
    if (hash.trim() === '') return;
    if (await change(() => api.changeAllowList('add', hash.trim()), setAllowed)) setHash('');
  };

  return (
    <section className="card settings-card" aria-labelledby={`${ids}-heading`}>
      <h2 id={`${ids}-heading`} className="scan-card-heading">
        <ShieldCheck size={16} aria-hidden="true" /> {L.heading}
      </h2>
      {!native ? (
        <p className="dim">{L.needsHost}</p>
      ) : (
        <div className="settings-grid">
          <ExclusionList
            heading={L.foldersHeading}
            testId="excluded-folders"
            items={exclusions.folders}
            none={L.none}
            removeLabel={L.remove}
            onRemove={(v) => void change(() => api.changeExclusion('remove', { folder: v }), setExclusions)}
          />
          <form
            className="row settings-add"
            onSubmit={(e) => {
              e.preventDefault();
              void addFolder();
            }}
          >
            <input
              className="input grow mono"
              aria-label={L.folderField}
              placeholder={L.folderField}
              value={folder}
              onChange={(e) => setFolder(e.target.value)}
            />
            <button type="submit" className="btn">
              <Plus size={14} aria-hidden="true" />
              {L.add}
            </button>
          </form>
          <ExclusionList
            heading={L.extensionsHeading}
            testId="excluded-extensions"
            items={exclusions.extensions}
            none={L.none}
            removeLabel={L.remove}
            onRemove={(v) => void change(() => api.changeExclusion('remove', { extension: v }), setExclusions)}
          />
          <form
            className="row settings-add"
            onSubmit={(e) => {
              e.preventDefault();
              void addExtension();
            }}
          >
            <input
              className="input grow mono"
              aria-label={L.extensionField}
              placeholder={L.extensionField}
              value={extension}
              onChange={(e) => setExtension(e.target.value)}
            />
            <button type="submit" className="btn">
              <Plus size={14} aria-hidden="true" />
              {L.add}
            </button>
          </form>
          <h3>{L.allowedHeading}</h3>
          <form
            className="row settings-add"
            onSubmit={(e) => {
              e.preventDefault();
              void addAllowed();
            }}
          >
            <input
              className="input grow mono"
              aria-label={L.hashField}
              placeholder={L.hashField}
              value={hash}
              onChange={(e) => setHash(e.target.value)}
            />
            <button type="submit" className="btn">
              <Plus size={14} aria-hidden="true" />
              {L.add}
            </button>
          </form>
          {allowed.length === 0 ? (
            <p className="dim">{L.none}</p>
          ) : (
            <div className="scan-table-wrap">
              <table className="scan-table mono" data-testid="allowed-files">
                <thead>
                  <tr>
                    <th>{L.colName}</th>
                    <th>SHA-256</th>
                    <th>{L.colDate}</th>
                    <th>{L.colHow}</th>
                    <th>
                      <span className="visually-hidden">{L.removeShort}</span>
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {allowed.map((a) => (
                    <tr key={a.sha256}>
                      <td className="scan-break">{a.filename}</td>
                      <td title={a.sha256}>{a.sha256.slice(0, 16)}...</td>
                      <td>{a.addedAt.slice(0, 10)}</td>
                      <td>{L.how[a.how] ?? a.how}</td>
                      <td>
                        <button
                          type="button"
                          className="btn"
                          aria-label={L.remove(a.filename || a.sha256)}
                          onClick={() => void change(() => api.changeAllowList('remove', a.sha256), setAllowed)}
                        >
                          <X size={14} aria-hidden="true" />
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </div>
      )}
      {problem && (
        <p className="path-message" role="alert">
          {problem}
        </p>
      )}
    </section>
  );
}

function ExclusionList({
  heading,
  testId,
  items,
  none,
  removeLabel,
  onRemove,
}: {
  heading: string;
  testId: string;
  items: string[];
  none: string;
  removeLabel: (what: string) => string;
  onRemove: (value: string) => void;
}) {
  return (
    <>
      <h3>{heading}</h3>
      {items.length === 0 ? (
        <p className="dim">{none}</p>
      ) : (
        <ul className="settings-list" data-testid={testId}>
          {items.map((item) => (
            <li key={item} className="settings-item">
              <span className="mono scan-break">{item}</span>
              <button type="button" className="btn" aria-label={removeLabel(item)} onClick={() => onRemove(item)}>
                <X size={14} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}
