// The board window's view: the hung match on a short cord, swaying, bursting
// on a new six, four or wicket, and opening to the full card on a click.
// The window takes the size the view reports after each new payload and
// each toggle, and covers the swinging board and the burst's text alone.
import './scoreboard.css';

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { currentScoreboard, onScoreboard, setScoreboardSize } from '../app/commands';
import { watchContentBoxes } from '../app/contentBoxes';
import { t } from '../i18n/i18n';
import { BURST_MS, burstFor, burstTextKey, readPayload, type ScoreboardPayload } from './logic';
import { MatchBoard } from './MatchBoard';

// How far the swing's sway, and a six's or four's bigger swing, carry the
// board beyond its box; and the burst text's growth and rise (CSS pixels).
const SWAY_REACH = 8;
const BIG_SWING_REACH = 30;
const BURST_REACH = 56;

export function BoardView() {
  const [payload, setPayload] = useState<ScoreboardPayload | null>(null);
  const [full, setFull] = useState(false);
  const [burst, setBurst] = useState<{ kind: string; n: number } | null>(null);
  // Grows with each payload and each toggle: the renders that report a size.
  const [sizeTurn, setSizeTurn] = useState(0);
  // The last moment number seen per match, for the life of the view.
  const seen = useRef(new Map<string, number>());
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    document.documentElement.classList.add('scoreboard-page');
    let mounted = true;
    const timers = new Set<number>();
    const take = (value: unknown) => {
      const next = readPayload(value);
      if (!next || !mounted) return;
      const started = burstFor(seen.current, next);
      if (started) {
        setBurst(started);
        const timer = window.setTimeout(() => {
          timers.delete(timer);
          setBurst((now) => (now && now.n === started.n ? null : now));
        }, BURST_MS);
        timers.add(timer);
      }
      setPayload(next);
      setSizeTurn((turn) => turn + 1);
    };
    currentScoreboard().then(
      (reply) => {
        if (reply !== null) take(reply);
      },
      () => {},
    );
    const unlisten = onScoreboard(take);
    const unwatch = watchContentBoxes();
    return () => {
      mounted = false;
      for (const timer of timers) window.clearTimeout(timer);
      unlisten();
      unwatch();
    };
  }, []);

  useLayoutEffect(() => {
    if (sizeTurn === 0 || !root.current) return;
    const box = root.current.getBoundingClientRect();
    setScoreboardSize(box.width, box.height).catch(() => {});
  }, [sizeTurn]);

  if (!payload) return null;
  const toggle = () => {
    setFull((now) => !now);
    setSizeTurn((turn) => turn + 1);
  };
  const burstKind = burst ? (burst.kind === 'six' || burst.kind === 'four' ? burst.kind : 'wicket') : null;
  const swingClass = burstKind ? `board-swing board-swing--${burstKind}` : 'board-swing';
  const reach = burstKind === 'six' || burstKind === 'four' ? BIG_SWING_REACH : SWAY_REACH;
  return (
    <div class="board-column" ref={root}>
      <div
        class={swingClass}
        key={burst ? `burst-${burst.n}` : 'rest'}
        title={t('score.tap')}
        onClick={toggle}
        data-content
        data-content-margin={reach}
      >
        <div class="board-cord" />
        <MatchBoard match={payload.match} design={payload.design} full={full} />
      </div>
      {burst && (
        <div
          key={burst.n}
          class={`burst burst--${burstKind}`}
          role="status"
          aria-live="polite"
          data-content
          data-content-margin={BURST_REACH}
        >
          {t(burstTextKey(burst.kind))}
        </div>
      )}
    </div>
  );
}
