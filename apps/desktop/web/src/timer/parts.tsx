// Pieces shared by the timer page and the pack timer box.
import { useEffect, useRef, useState } from 'preact/hooks';

import { nextTimerCharm, pauseCharmTimer, stopCharmTimer } from '../app/commands';
import type { RotationEvery, RotationStatus } from '../app/types';
import { useFrame } from '../frame/context';
import { currentLanguage, t } from '../i18n/i18n';
import { everyLabelKey, nextChangeText } from './logic';
import './timer.css';

// Runs one timer command at a time: busy while it runs, then its
// information and a reload, or its error text as it came.
export function useTimerCommand() {
  const frame = useFrame();
  const [busy, setBusy] = useState(false);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );
  const run = async (call: () => Promise<unknown>, infoKey?: string) => {
    setBusy(true);
    try {
      await call();
      if (infoKey) frame.notify('info', t(infoKey));
      frame.reloadData();
    } catch (error) {
      frame.notify('error', String(error));
    } finally {
      if (alive.current) setBusy(false);
    }
  };
  return { busy, run };
}

type Run = (call: () => Promise<unknown>, infoKey?: string) => Promise<void>;

// Next (when asked for), pause or resume, and stop, for a running timer.
export function TimerButtons(props: { timer: RotationStatus; showNext: boolean; run: Run }) {
  const { timer, run } = props;
  return (
    <>
      {props.showNext ? (
        <button type="button" class="btn" onClick={() => run(nextTimerCharm)}>
          {t('rotate.next')}
        </button>
      ) : null}
      <button type="button" class="btn" onClick={() => run(() => pauseCharmTimer(!timer.paused))}>
        {t(timer.paused ? 'rotate.resume' : 'rotate.pause')}
      </button>
      <button type="button" class="btn" onClick={() => run(stopCharmTimer, 'rotate.stopped')}>
        {t('rotate.stop')}
      </button>
    </>
  );
}

export function StateBadge(props: { paused: boolean }) {
  return (
    <span class={props.paused ? 'timer-badge timer-badge--paused' : 'timer-badge timer-badge--on'}>
      {t(props.paused ? 'rotate.paused' : 'rotate.active')}
    </span>
  );
}

// The line under a running timer: when it changes next, or why it waits.
export function TimerLine(props: { timer: RotationStatus }) {
  const { timer } = props;
  let text: string | null = null;
  if (timer.paused) text = t('rotate.pausedNote');
  else if (timer.nextChange !== null)
    text = t('rotate.nextAt', { time: nextChangeText(timer.nextChange, new Date(), currentLanguage()) });
  else if (timer.every === 'startup') text = t('rotate.atStartup');
  return text === null ? null : <p class="timer-line">{text}</p>;
}

export function EverySelect(props: {
  id: string;
  value: RotationEvery;
  choices: readonly RotationEvery[];
  page: 'timer' | 'pack';
  onChange: (every: RotationEvery) => void;
}) {
  return (
    <label class="select timer-every">
      <span class="select__label" id={props.id}>
        {t('rotate.every')}
      </span>
      <select
        aria-labelledby={props.id}
        value={props.value}
        onChange={(event) => props.onChange(event.currentTarget.value as RotationEvery)}
      >
        {props.choices.map((every) => (
          <option key={every} value={every}>
            {t(everyLabelKey(every, props.page))}
          </option>
        ))}
      </select>
    </label>
  );
}

// Shown cleared and disabled for time tables; the flag itself is kept.
export function ShuffleBox(props: { every: RotationEvery; shuffle: boolean; onChange: (on: boolean) => void }) {
  const times = props.every === 'times';
  return (
    <label class={times ? 'timer-check is-off' : 'timer-check'}>
      <input
        type="checkbox"
        checked={!times && props.shuffle}
        disabled={times}
        onChange={(event) => props.onChange(event.currentTarget.checked)}
      />
      <span>{t('rotate.shuffle')}</span>
    </label>
  );
}
