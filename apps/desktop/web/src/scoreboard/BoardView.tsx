// The board window's view: the hung match on a short cord, swaying, bursting
// on a new six, four or wicket, and opening to the full card on a click.
// The window takes the size the view reports after each new payload and
// each toggle.
import './scoreboard.css';

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import {
  currentScoreboard,
  isScreenComposited,
  onScoreboard,
  onScreenComposited,
  setScoreboardSize,
} from '../app/commands';
import { t } from '../i18n/i18n';
import { BURST_MS, burstFor, burstTextKey, designGround, readPayload, type ScoreboardPayload } from './logic';
import { MatchBoard } from './MatchBoard';

export function BoardView() {
  const [payload, setPayload] = useState<ScoreboardPayload | null>(null);
  const [full, setFull] = useState(false);
  const [burst, setBurst] = useState<{ kind: string; n: number } | null>(null);
  const [composited, setComposited] = useState(isScreenComposited());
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
    const unlistenScreen = onScreenComposited(setComposited);
    return () => {
      mounted = false;
      for (const timer of timers) window.clearTimeout(timer);
      unlisten();
      unlistenScreen();
    };
  }, []);

  useLayoutEffect(() => {
    if (sizeTurn === 0 || !root.current) return;
    const box = root.current.getBoundingClientRect();
    setScoreboardSize(box.width, box.height).catch(() => {});
  }, [sizeTurn]);

  const design = payload?.design ?? 'classic';
  useEffect(() => {
    // Without a compositor the margins and the cord would show black: the
    // window's ground is the board's own colour instead.
    const html = document.documentElement;
    html.classList.toggle('scoreboard-page--opaque', !composited);
    html.style.setProperty('--board-ground', designGround(design));
  }, [composited, design]);

  if (!payload) return null;
  const toggle = () => {
    setFull((now) => !now);
    setSizeTurn((turn) => turn + 1);
  };
  const swingClass = burst ? `board-swing board-swing--${burst.kind === 'six' || burst.kind === 'four' ? burst.kind : 'wicket'}` : 'board-swing';
  return (
    <div class="board-column" ref={root}>
      <div class={swingClass} key={burst ? `burst-${burst.n}` : 'rest'} title={t('score.tap')} onClick={toggle}>
        <div class="board-cord" />
        <MatchBoard match={payload.match} design={payload.design} full={full} />
      </div>
      {burst && (
        <div
          key={burst.n}
          class={`burst burst--${burst.kind === 'six' || burst.kind === 'four' ? burst.kind : 'wicket'}`}
          role="status"
          aria-live="polite"
        >
          {t(burstTextKey(burst.kind))}
        </div>
      )}
    </div>
  );
}
