// The bubble windows' view: the saying card or the clock card of the current
// payload, and the share picture of a saying.
import './saying.css';

import type { JSX } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import {
  clockAction,
  closeSaying,
  currentSaying,
  onSaying,
  saveShareCard,
  setSayingSize,
} from '../app/commands';
import { watchContentBoxes } from '../app/contentBoxes';
import { currentLanguage, t } from '../i18n/i18n';
import {
  hasTamil,
  labelParts,
  nextShrink,
  type Palette,
  palette,
  readPayload,
  remainingSeconds,
  SHARE_TAMIL_FONTS,
  type SayingPayload,
  showsNote,
  type SizeRow,
  sizeRow,
  SYSTEM_FONTS,
  TAMIL_FONTS,
  textLines,
} from './logic';
import { renderShareCard, type ShareInput } from './shareCard';

function useCountdown(seconds: number): number {
  const [remaining, setRemaining] = useState(seconds);
  useEffect(() => {
    setRemaining(seconds);
    if (seconds === 0) return;
    const arrived = Date.now();
    const timer = window.setInterval(() => {
      const left = remainingSeconds(seconds, Date.now() - arrived);
      setRemaining(left);
      if (left === 0) window.clearInterval(timer);
    }, 250);
    return () => window.clearInterval(timer);
  }, [seconds]);
  return remaining;
}

// The card's colours and sizes as the style sheet's variables.
function cardStyle(colours: Palette, size: SizeRow, shrink: number, seconds: number): JSX.CSSProperties {
  return {
    '--saying-bg': colours.background,
    '--saying-text': colours.text,
    '--saying-note': colours.note,
    '--saying-accent': colours.accent,
    '--saying-min-width': `${size.minWidth}px`,
    '--saying-text-size': `${size.text - shrink}px`,
    '--saying-note-size': `${size.note}px`,
    '--saying-badge': `${size.badge}px`,
    '--saying-gap': `${size.gap}px`,
    '--saying-pad': `${size.pad}px`,
    '--saying-seconds': `${seconds}s`,
  } as JSX.CSSProperties;
}

function ShareIcon() {
  return (
    <svg viewBox="0 0 24 24" width="15" height="15" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true">
      <path d="M12 15V3.5M7.5 8 12 3.5 16.5 8" stroke-linecap="round" stroke-linejoin="round" />
      <path d="M5 12.5v6.5h14v-6.5" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}

interface CardProps {
  payload: SayingPayload;
  // Called once the card is laid out, with the element whose size the
  // window takes.
  measured: (element: HTMLElement | null) => void;
}

function SayingCard({ payload, measured }: CardProps) {
  const remaining = useCountdown(payload.seconds);
  const [share, setShare] = useState<string | null>(null);
  const [shrink, setShrink] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const lines = useRef<HTMLDivElement>(null);
  const language = currentLanguage();
  const size = sizeRow(payload.style);
  const colours = palette(payload);
  const { line: labelLine, badge } = labelParts(payload.label);
  const textRows = textLines(payload.text);
  const note = showsNote(payload, language) ? payload.note : null;
  const sparkles = payload.festive === 'day' || payload.lucky === true;

  // A line wider than the card first lowers the text a little, then is cut;
  // the size is told once the text has settled.
  useLayoutEffect(() => {
    const rows = lines.current ? Array.from(lines.current.children) : [];
    // Widths are whole pixels while text is not: one pixel is no overflow.
    const overflowing = rows.some((row) => row.scrollWidth > row.clientWidth + 1);
    const next = nextShrink(shrink, overflowing);
    if (next !== null) setShrink(next);
    else measured(root.current);
  }, [shrink]);

  const onShare = () => {
    const input: ShareInput = {
      title: labelLine,
      number: badge,
      lines: textRows,
      explanations: payload.explanations.filter((entry) => entry.text.trim().length > 0),
      note,
      colours,
      fonts: hasTamil([payload.text, payload.label ?? '', note ?? ''].join(' ')) ? SHARE_TAMIL_FONTS : SYSTEM_FONTS,
      footer: t('saying.shareFooter'),
    };
    let png: string;
    try {
      png = renderShareCard(input, document);
    } catch {
      setShare(t('saying.shareFailed'));
      return;
    }
    saveShareCard(png).then(
      () => setShare(t('saying.shared')),
      () => setShare(t('saying.shareFailed')),
    );
  };

  const classes = ['saying'];
  if (payload.festive) classes.push('saying--festive', `saying--${payload.festive}`);
  if (payload.lucky) classes.push('saying--lucky');
  if (sparkles) classes.push('saying--sparkles');
  const style = cardStyle(colours, size, shrink, payload.seconds);
  const textFont = hasTamil(payload.text) ? TAMIL_FONTS : SYSTEM_FONTS;

  return (
    <div class={classes.join(' ')} style={style} ref={root}>
      {sparkles && (
        <div class="saying-sparkles" aria-hidden="true">
          {['✦', '✧', '✦', '✧', '✦', '✧'].map((mark, index) => (
            <span key={index} style={{ animationDelay: `${index * 0.25}s` }}>
              {mark}
            </span>
          ))}
        </div>
      )}
      <div class="saying-card" role="status" aria-live="polite" data-content>
        <div class="saying-corner">
          {remaining > 0 && <span class="saying-count">{remaining}</span>}
          <button
            type="button"
            class={share ? 'saying-button saying-button--done' : 'saying-button'}
            aria-label={t('saying.share')}
            title={share ?? t('saying.share')}
            onClick={onShare}
          >
            {share ? '✓' : <ShareIcon />}
          </button>
          <button type="button" class="saying-button" aria-label={t('saying.close')} onClick={() => void closeSaying().catch(() => {})}>
            ×
          </button>
        </div>
        {payload.lucky && <div class="saying-tag">{t('lucky.tag')}</div>}
        {labelLine !== null && (
          <div class="saying-label" style={{ fontFamily: hasTamil(labelLine) ? TAMIL_FONTS : SYSTEM_FONTS }}>
            {labelLine}
          </div>
        )}
        <div class="saying-row">
          {badge !== null && (
            <span class="saying-badge" title={payload.label ?? ''}>
              {badge}
            </span>
          )}
          <div class="saying-lines" ref={lines} style={{ fontFamily: textFont }}>
            {textRows.map((row, index) => (
              <div key={index} class="saying-line" title={row}>
                {row}
              </div>
            ))}
          </div>
        </div>
        {payload.explanations.map((entry, index) => (
          <p key={index} class="saying-explanation" style={{ fontFamily: TAMIL_FONTS }}>
            <b>{entry.by}:</b> {entry.text}
          </p>
        ))}
        {note !== null && (
          <p class="saying-note" style={{ fontFamily: hasTamil(note) ? TAMIL_FONTS : SYSTEM_FONTS }}>
            {note}
          </p>
        )}
        {payload.seconds > 0 && <div class="saying-bar" aria-hidden="true" />}
      </div>
    </div>
  );
}

function ClockCard({ payload, measured }: CardProps) {
  const root = useRef<HTMLDivElement>(null);
  const colours = palette(payload);
  const size = sizeRow(payload.style);
  useLayoutEffect(() => {
    measured(root.current);
  }, []);
  const act = (action: string) => void clockAction(action).catch(() => {});
  const buttons: [string, string, boolean][] =
    payload.clock === 'alarm'
      ? [
          [t('clock.stop'), 'stop', true],
          [t('clock.snooze', { n: 5 }), 'snooze:5', false],
          [t('clock.snooze', { n: 10 }), 'snooze:10', false],
        ]
      : [
          [t('clock.setAlarm'), 'settings', true],
          [t('clock.notNow'), 'stop', false],
        ];
  const style = cardStyle(colours, size, 0, 0);
  return (
    <div class="saying saying--clock" style={style} ref={root}>
      <div class="saying-card clock-card" role="alertdialog" aria-live="assertive" data-content>
        <div class="clock-card-title" style={{ fontFamily: hasTamil(payload.text) ? TAMIL_FONTS : SYSTEM_FONTS }}>
          {payload.text}
        </div>
        {payload.note !== null && <p class="saying-note">{payload.note}</p>}
        <div class="clock-card-buttons">
          {buttons.map(([label, action, main]) => (
            <button
              key={action + label}
              type="button"
              class={main ? 'clock-card-button clock-card-button--main' : 'clock-card-button'}
              onClick={() => act(action)}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

export function SayingView() {
  const [payload, setPayload] = useState<SayingPayload | null>(null);

  useEffect(() => {
    let mounted = true;
    const take = (value: unknown) => {
      const read = readPayload(value);
      if (read && mounted) setPayload(read);
    };
    const unlisten = onSaying(take);
    const unwatch = watchContentBoxes();
    currentSaying().then(take, () => {});
    return () => {
      mounted = false;
      unlisten();
      unwatch();
    };
  }, []);

  // The page tells the window its size after each layout and again once
  // its fonts have loaded.
  const measured = (element: HTMLElement | null) => {
    if (!element) return;
    const report = () => void setSayingSize(element.offsetWidth, element.offsetHeight).catch(() => {});
    report();
    void document.fonts?.ready.then(() => {
      if (element.isConnected) report();
    });
  };

  if (!payload) return null;
  const Card = payload.clock ? ClockCard : SayingCard;
  return <Card key={payload.serial} payload={payload} measured={measured} />;
}
