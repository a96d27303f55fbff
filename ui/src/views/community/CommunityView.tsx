import { ExternalLink, RefreshCw } from 'lucide-react';
import { CLOUD_BASE_URL, cloudApi, localApi } from '../../api';
import { handOver } from '../handOver';
import { useLatest } from '../useLatest';
import type { ViewProps } from '../viewProps';
import { filterTopics, topicBody } from './filterTopics';
import { refreshTopics } from './refreshTopics';
import { COMMUNITY_LABELS } from './labels';
import './community.css';

export function CommunityView({ state, dispatch }: ViewProps) {
  const labels = COMMUNITY_LABELS[state.language];
  const shown = filterTopics(state.topics, state.topicFilter);
  const open = state.openTopic;
  const language = useLatest(state.language);
  const deps = { dispatch, language };
  return (
    <div className="community-view">
      <section className="card">
        <div className="community-head">
          <h1 className="community-title">{labels.title}</h1>
          <div className="row">
            <button type="button" className="btn" onClick={() => void refreshTopics(() => cloudApi.loadTopics(), deps)}>
              <RefreshCw size={15} aria-hidden="true" />
              {labels.refresh}
            </button>
            <button
              type="button"
              className="btn"
              onClick={() => {
                const address = `${CLOUD_BASE_URL}/community`;
                void handOver({ browser: address }, () => localApi.openExternal(address), deps);
              }}
            >
              <ExternalLink size={15} aria-hidden="true" />
              {labels.openInBrowser}
            </button>
          </div>
        </div>
        {state.topicsOffline && (
          <p className="community-offline" data-testid="topics-offline">
            <span className="badge verdict-suspicious">{labels.offlineBadge}</span> {labels.offlineLine}
          </p>
        )}
        <input
          className="input community-search"
          type="search"
          value={state.topicFilter}
          placeholder={labels.search}
          aria-label={labels.search}
          onChange={(e) => dispatch({ type: 'topicFilterChanged', value: e.target.value })}
        />
      </section>

      {open && (
        <article className="card" data-testid="topic-reader" aria-labelledby="topic-reader-title">
          <div className="community-reader-head">
            <span className="badge ok">{open.category}</span>
            <button type="button" className="btn" onClick={() => dispatch({ type: 'topicOpened', topic: null })}>
              {labels.closeTopic}
            </button>
          </div>
          <h2 id="topic-reader-title" className="community-reader-title">
            {open.title}
          </h2>
          <p className="community-reader-body">{topicBody(open)}</p>
        </article>
      )}

      <section className="card community-table-card">
        <table className="community-table mono">
          <thead>
            <tr>
              <th scope="col">{labels.category}</th>
              <th scope="col">{labels.topic}</th>
              <th scope="col">{labels.author}</th>
              <th scope="col">{labels.action}</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((t, i) => (
              <tr key={`${t.id}#${i}`}>
                <td>
                  <span className="badge ok">{t.category}</span>
                </td>
                <td className="community-topic-title">{t.title}</td>
                <td>@{t.author}</td>
                <td>
                  <button type="button" className="btn" onClick={() => dispatch({ type: 'topicOpened', topic: t })}>
                    {labels.read}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
    </div>
  );
}
