// The charm timer box on a pack's page: starts, changes and controls a timer
// that takes its charms from this pack.
import { useEffect, useState } from 'preact/hooks';

import { startCharmTimer } from '../app/commands';
import type { CharmEntry, PackEntry, RotationEvery } from '../app/types';
import { useFrame } from '../frame/context';
import { t } from '../i18n/i18n';
import { packBoxEvery, packBoxRequest, packEveryChoices, packTimerOf, sortRows } from './logic';
import { EverySelect, ShuffleBox, StateBadge, TimerButtons, TimerLine, useTimerCommand } from './parts';

export function PackTimerBox(props: { pack: PackEntry; charms: readonly CharmEntry[] }) {
  const { pack } = props;
  const frame = useFrame();
  const status = frame.data.rotation;
  const timer = packTimerOf(status, pack);
  const { busy, run } = useTimerCommand();
  const [every, setEvery] = useState<RotationEvery>(() => packBoxEvery(timer, pack));
  const [shuffle, setShuffle] = useState(timer?.shuffle ?? false);
  useEffect(() => {
    setEvery(packBoxEvery(timer, pack));
    setShuffle(timer?.shuffle ?? false);
  }, [timer?.every, timer?.shuffle, pack.id]);

  const start = () => run(() => startCharmTimer(packBoxRequest(pack, every, shuffle, timer)), 'rotate.started');
  const changed = timer !== null && (every !== timer.every || (every === 'times' ? false : shuffle) !== timer.shuffle);
  const titleId = `pack-timer-title-${pack.id}`;

  return (
    <section class="card pack-timer-box" aria-labelledby={titleId}>
      <fieldset class="timer-form" disabled={busy}>
        <div class="pack-timer-box__head">
          <div>
            <h2 class="pack-timer-box__title" id={titleId}>
              {t('rotate.title')}
            </h2>
            <p class="timer-note">{t('rotate.subtitle')}</p>
          </div>
          {timer ? <StateBadge paused={timer.paused} /> : null}
        </div>
        <div class="timer-when">
          <EverySelect
            id={`pack-timer-every-${pack.id}`}
            value={every}
            choices={packEveryChoices(pack)}
            page="pack"
            onChange={setEvery}
          />
          <ShuffleBox every={every} shuffle={shuffle} onChange={setShuffle} />
        </div>
        <div class="timer-actions">
          {timer === null ? (
            <button type="button" class="btn btn--primary" onClick={start}>
              {t('rotate.start')}
            </button>
          ) : (
            <>
              {changed ? (
                <button type="button" class="btn btn--primary" onClick={start}>
                  {t('rotate.update')}
                </button>
              ) : null}
              <TimerButtons timer={timer} showNext={!timer.paused && every !== 'times'} run={run} />
            </>
          )}
        </div>
        {timer ? <TimerLine timer={timer} /> : null}
        {status !== null && timer === null ? (
          <p class="timer-line">{t('rotate.otherActive', { pack: status.packName })}</p>
        ) : null}
        {every === 'times' && pack.times.length > 0 ? (
          <div class="pack-timer-box__times">
            <h3 class="timer-times__title">{t('rotate.times')}</h3>
            <ul class="pack-timer-box__rows">
              {sortRows(pack.times).map((row, index) => (
                <li key={index}>
                  <strong>{row.at}</strong> {props.charms.find((charm) => charm.id === row.charm)?.name ?? row.charm}
                </li>
              ))}
            </ul>
          </div>
        ) : null}
      </fieldset>
    </section>
  );
}
