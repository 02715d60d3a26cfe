// The main window's scoreboard page: the feed's matches with hang and take
// down, then the board's design and place.
import './scoreboard.css';

import { useEffect, useRef, useState } from 'preact/hooks';

import { useAnswers } from '../app/answers';
import { getScoreboard, saveScoreboard } from '../app/commands';
import { useFrame } from '../frame/context';
import { PageHeader } from '../gallery/PageHeader';
import { t } from '../i18n/i18n';
import {
  type BoardSettings,
  dotColour,
  type Match,
  offeredDesigns,
  PLACES,
  readView,
  rowDetail,
  rowStatus,
  sampleMatch,
  type ScoreboardView,
  secondsAgo,
} from './logic';
import { MatchBoard } from './MatchBoard';

export const REFRESH_MS = 30_000;

function startTime(at: number): string {
  return new Date(at * 1000).toLocaleString(undefined, { weekday: 'short', hour: 'numeric', minute: '2-digit' });
}

function Status(props: { match: Match }) {
  const status = rowStatus(props.match);
  if (status.kind === 'live') return <span class="score-row__status score-row__status--live">{t('score.live')}</span>;
  if (status.kind === 'result') return <span class="score-row__status">{status.text}</span>;
  if (status.kind === 'done') return <span class="score-row__status">{t('score.done')}</span>;
  if (status.kind === 'starts') return <span class="score-row__status">{startTime(status.at)}</span>;
  return <span class="score-row__status">{t('score.soon')}</span>;
}

function MatchRow(props: { match: Match; hung: boolean; onHang: () => void; onTakeDown: () => void }) {
  const { match, hung } = props;
  const [first, second] = match.teams;
  return (
    <li class={hung ? 'score-row score-row--hung' : 'score-row'} data-match={match.id}>
      <span class="score-row__teams">
        <span class="score-dot" style={{ background: dotColour(first.colour) }} aria-hidden="true" />
        {`${first.short} vs ${second.short}`}
        <span class="score-dot" style={{ background: dotColour(second.colour) }} aria-hidden="true" />
        <span class="score-row__detail">{rowDetail(match)}</span>
        {match.test && <span class="score-row__test">{t('score.test')}</span>}
      </span>
      <Status match={match} />
      {hung ? (
        <button type="button" class="btn small" onClick={props.onTakeDown}>
          {t('score.takeDown')}
        </button>
      ) : (
        <button type="button" class="btn btn--primary small" onClick={props.onHang}>
          {t('score.hang')}
        </button>
      )}
    </li>
  );
}

function MatchList(props: { view: ScoreboardView; save: (settings: BoardSettings) => void }) {
  const { view, save } = props;
  if (view.matches.length === 0) {
    const key = view.error !== null && view.error !== 'no_scores' ? 'score.offline' : 'score.noneYet';
    return <p class="muted score-empty">{t(key)}</p>;
  }
  return (
    <>
      <ul class="score-rows">
        {view.matches.map((match) => (
          <MatchRow
            key={match.id}
            match={match}
            hung={match.id === view.settings.matchId}
            onHang={() => save({ ...view.settings, matchId: match.id })}
            onTakeDown={() => save({ ...view.settings, matchId: null })}
          />
        ))}
      </ul>
      {view.updatedAt !== 0 && (
        <p class="muted score-updated">{t('score.updated', { n: secondsAgo(Date.now(), view.updatedAt) })}</p>
      )}
    </>
  );
}

export function ScoreboardPage() {
  const { notify, isOn } = useFrame();
  const [view, setView] = useState<ScoreboardView | null>(null);
  const [busy, setBusy] = useState(false);
  // Read by the timer, which outlives a render.
  const asking = useRef(false);
  const answers = useAnswers();

  const refresh = () => {
    const asked = answers.ask('list');
    asking.current = true;
    setBusy(true);
    const done = () => {
      if (!asked.latest) return;
      asking.current = false;
      setBusy(false);
    };
    getScoreboard().then(
      (reply) => {
        if (!asked.latest) return;
        const next = readView(reply);
        // A choice made while the list was on its way stays: the answer
        // carries the settings as they were before it.
        setView((now) => (now && !asked.current ? { ...next, settings: now.settings } : next));
        done();
      },
      (failure: string) => {
        if (asked.latest) notify('error', failure);
        done();
      },
    );
  };

  useEffect(() => {
    refresh();
    // A round still under way is not asked again on top of itself.
    const timer = window.setInterval(() => {
      if (!asking.current) refresh();
    }, REFRESH_MS);
    return () => window.clearInterval(timer);
  }, []);

  const save = (settings: BoardSettings) => {
    answers.changed();
    setView((now) => (now ? { ...now, settings } : now));
    saveScoreboard({ ...settings }).catch((failure: string) => notify('error', failure));
  };

  return (
    <section class="page page--scoreboard" data-page="scoreboard">
      <PageHeader title={t('score.title')} subtitle={t('score.lead')} />
      {view && (
        <>
          <section class="card score-section">
            <div class="score-section__head">
              <h2 class="card-title">{t('score.matches')}</h2>
              <button type="button" class="btn small" disabled={busy} onClick={refresh}>
                {t('score.refresh')}
              </button>
            </div>
            <MatchList view={view} save={save} />
          </section>
          <section class="card score-section">
            <h2 class="card-title" id="score-design">
              {t('score.design')}
            </h2>
            <div class="score-designs" role="radiogroup" aria-labelledby="score-design">
              {offeredDesigns(isOn, view.settings.design).map((design) => {
                const chosen = design.id === view.settings.design;
                return (
                  <button
                    key={design.id}
                    type="button"
                    role="radio"
                    aria-checked={chosen}
                    class={chosen ? 'score-design score-design--chosen' : 'score-design'}
                    data-design={design.id}
                    onClick={() => save({ ...view.settings, design: design.id })}
                  >
                    <span class="score-design__preview">
                      <MatchBoard match={sampleMatch} design={design.id} full={false} />
                    </span>
                    <span class="score-design__label">{t(design.labelKey)}</span>
                  </button>
                );
              })}
            </div>
            <h2 class="card-title" id="score-place">
              {t('score.place')}
            </h2>
            <div class="score-places" role="radiogroup" aria-labelledby="score-place">
              {PLACES.map((place) => (
                <label key={place.id} class="score-place">
                  <input
                    type="radio"
                    name="score-place"
                    value={place.id}
                    checked={place.id === view.settings.place}
                    onChange={() => save({ ...view.settings, place: place.id })}
                  />
                  {t(place.labelKey)}
                </label>
              ))}
            </div>
            <p class="muted score-how">{t('score.how')}</p>
          </section>
        </>
      )}
    </section>
  );
}
