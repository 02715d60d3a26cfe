// The charm timer page: the running timer with its controls, then the form
// that starts a timer or changes the running one.
import { useEffect, useState } from 'preact/hooks';

import { startCharmTimer } from '../app/commands';
import type { CharmEntry, PackEntry, PackTime, RotationSource, RotationStatus } from '../app/types';
import { ROTATION_EVERY } from '../app/types';
import { useFrame } from '../frame/context';
import { CharmPicture } from '../gallery/TileGrid';
import { plural, t } from '../i18n/i18n';
import {
  addedRow,
  canStart,
  differsFromStatus,
  everyLabelKey,
  formFromStatus,
  MAX_ROWS,
  packTable,
  previewMembers,
  requestOf,
  rotatablePacks,
  shownRows,
  sortRows,
  type TimerForm,
} from './logic';
import { EverySelect, ShuffleBox, StateBadge, TimerButtons, TimerLine, useTimerCommand } from './parts';

const SOURCES: { source: RotationSource; titleKey: string; noteKey: string }[] = [
  { source: 'favorites', titleKey: 'rotate.source.favorites', noteKey: 'timer.favoritesNote' },
  { source: 'allMine', titleKey: 'rotate.source.allMine', noteKey: 'timer.allMineNote' },
  { source: 'photos', titleKey: 'rotate.source.photos', noteKey: 'timer.photosNote' },
  { source: 'pack', titleKey: 'timer.source.pack', noteKey: 'timer.source.packNote' },
];

export function TimerPage() {
  const frame = useFrame();
  const { data } = frame;
  const charms = data.charms ?? [];
  const packs = data.packs;
  const status = data.rotation;
  const { busy, run } = useTimerCommand();
  const [form, setForm] = useState<TimerForm>(() => formFromStatus(status, packs));

  // A timer set up anew resets the form; its next change coming nearer, a
  // pause or a reload that changes nothing leaves the user's edits alone.
  const timerText = JSON.stringify(
    status && { source: status.source, pack: status.pack, every: status.every, shuffle: status.shuffle, times: status.times },
  );
  useEffect(() => setForm(formFromStatus(status, packs)), [timerText]);
  // The pack list may arrive after the status: then its first pack is chosen.
  useEffect(() => {
    const first = rotatablePacks(packs)[0];
    if (first) setForm((now) => (now.pack === '' ? { ...now, pack: first.id } : now));
  }, [packs]);

  const change = (patch: Partial<TimerForm>) => setForm((now) => ({ ...now, ...patch }));
  const members = previewMembers(form.source, form.pack, charms, packs);
  const anyPack = rotatablePacks(packs).length > 0;
  const startable = canStart(form, charms, packs);
  const start = () => run(() => startCharmTimer(requestOf(form, packs)), 'rotate.started');

  return (
    <section class="page page--timer" data-page="timer">
      <header class="page__head page-header">
        <div class="page-header__words">
          <h1 class="page__title">{t('timer.title')}</h1>
          <p class="page__subtitle">{t('timer.subtitle')}</p>
        </div>
      </header>
      <fieldset class="timer-form" disabled={busy}>
        <div class="timer-live" aria-live="polite">
          {status ? <RunningTimer timer={status} run={run} /> : null}
        </div>

        <h2 class="card-title" id="timer-which">
          {t('timer.which')}
        </h2>
        <div class="card timer-step">
          <div class="timer-sources" role="radiogroup" aria-labelledby="timer-which">
            {SOURCES.map((entry) => (
              <SourceOption
                key={entry.source}
                entry={entry}
                checked={form.source === entry.source}
                count={
                  entry.source === 'pack' ? null : previewMembers(entry.source, form.pack, charms, packs).length
                }
                onChoose={() => change({ source: entry.source })}
              />
            ))}
          </div>
          {form.source === 'pack' ? (
            anyPack ? (
              <label class="select timer-pack">
                <span class="select__label">{t('timer.choosePack')}</span>
                <select value={form.pack} onChange={(event) => change({ pack: event.currentTarget.value })}>
                  {rotatablePacks(packs).map((pack) => (
                    <option key={pack.id} value={pack.id}>
                      {pack.name}
                    </option>
                  ))}
                </select>
                <span class="timer-count">{plural('timer.charms', members.length)}</span>
              </label>
            ) : (
              <p class="timer-note">{t('timer.noPacks')}</p>
            )
          ) : null}
          {members.length < 2 && (form.source !== 'pack' || anyPack) ? (
            <p class="timer-warn">{t('timer.needTwo')}</p>
          ) : null}
        </div>

        <h2 class="card-title" id="timer-when">
          {t('timer.when')}
        </h2>
        <div class="card timer-step">
          <div class="timer-when">
            <EverySelect
              id="timer-every"
              value={form.every}
              choices={ROTATION_EVERY}
              page="timer"
              onChange={(every) => change({ every })}
            />
            <ShuffleBox every={form.every} shuffle={form.shuffle} onChange={(shuffle) => change({ shuffle })} />
          </div>
          {form.every === 'times' ? (
            <TimeTable form={form} packs={packs} members={members} busy={busy} onForm={change} />
          ) : null}
        </div>

        <div class="page__foot timer-foot">
          {status === null ? (
            <button type="button" class="btn btn--primary" disabled={!startable} onClick={start}>
              {t('timer.start')}
            </button>
          ) : differsFromStatus(form, status, packs) ? (
            <button type="button" class="btn btn--primary" disabled={!startable} onClick={start}>
              {t('timer.save')}
            </button>
          ) : null}
        </div>
      </fieldset>
    </section>
  );
}

function SourceOption(props: {
  entry: (typeof SOURCES)[number];
  checked: boolean;
  count: number | null;
  onChoose: () => void;
}) {
  const { entry } = props;
  return (
    <label class={props.checked ? 'timer-source is-on' : 'timer-source'} data-source={entry.source}>
      <input type="radio" name="timer-source" checked={props.checked} onChange={props.onChoose} />
      <span class="timer-source__words">
        <span class="timer-source__title">{t(entry.titleKey)}</span>
        <span class="timer-source__note">
          {t(entry.noteKey)}
          {props.count === null ? '' : ` · ${plural('timer.charms', props.count)}`}
        </span>
      </span>
    </label>
  );
}

// The rows of a "times" timer: the page's own, else the chosen pack's.
function TimeTable(props: {
  form: TimerForm;
  packs: PackEntry[];
  members: CharmEntry[];
  busy: boolean;
  onForm: (patch: Partial<TimerForm>) => void;
}) {
  const { form, packs } = props;
  const rows = shownRows(form, packs);
  const setRows = (next: PackTime[]) => props.onForm({ rows: next });
  const edit = (index: number, patch: Partial<PackTime>) =>
    setRows(rows.map((row, at) => (at === index ? { ...row, ...patch } : row)));
  return (
    <div class="timer-times">
      <h3 class="timer-times__title">{t('timer.times')}</h3>
      <p class="timer-note">{t('timer.timesHint')}</p>
      {rows.length === 0 ? <p class="timer-note">{t('timer.noTimes')}</p> : null}
      <ul class="timer-rows">
        {rows.map((row, index) => (
          <TimeRow
            key={index}
            row={row}
            members={props.members}
            onAt={(at) => edit(index, { at })}
            onSettle={() => setRows(sortRows(rows))}
            onCharm={(charm) => edit(index, { charm })}
            onRemove={() => setRows(rows.filter((_, at) => at !== index))}
          />
        ))}
      </ul>
      <div class="timer-times__tools">
        <button
          type="button"
          class="btn"
          disabled={props.busy || props.members.length === 0 || rows.length >= MAX_ROWS}
          onClick={() => setRows([...rows, addedRow(rows, props.members)])}
        >
          {`+ ${t('timer.addTime')}`}
        </button>
        {form.rows.length > 0 && packTable(form, packs).length > 0 ? (
          <button type="button" class="btn" onClick={() => setRows([])}>
            {t('timer.usePackTimes')}
          </button>
        ) : null}
      </div>
    </div>
  );
}

function RunningTimer(props: {
  timer: RotationStatus;
  run: (call: () => Promise<unknown>, infoKey?: string) => Promise<void>;
}) {
  const { timer, run } = props;
  return (
    <div class="card timer-running">
      <div class="timer-running__head">
        <div class="timer-running__words">
          <p class="timer-running__name">{t('timer.running', { name: timer.packName })}</p>
          <p class="timer-running__meta">
            {`${t(everyLabelKey(timer.every, 'timer'))} · ${plural('timer.charms', timer.members)}`}
          </p>
        </div>
        <StateBadge paused={timer.paused} />
      </div>
      <div class="timer-actions">
        <TimerButtons timer={timer} showNext={!timer.paused && timer.every !== 'times'} run={run} />
      </div>
      <TimerLine timer={timer} />
    </div>
  );
}

function TimeRow(props: {
  row: PackTime;
  members: CharmEntry[];
  onAt: (at: string) => void;
  onSettle: () => void;
  onCharm: (charm: string) => void;
  onRemove: () => void;
}) {
  const { row, members } = props;
  const member = members.find((charm) => charm.id === row.charm);
  return (
    <li class="timer-row">
      <input
        class="time-field"
        type="text"
        inputMode="numeric"
        maxLength={5}
        placeholder="08:00"
        aria-label={t('timer.rowTime')}
        value={row.at}
        onInput={(event) => props.onAt(event.currentTarget.value)}
        onBlur={props.onSettle}
      />
      <select
        aria-label={t('timer.rowCharm')}
        value={row.charm}
        onChange={(event) => props.onCharm(event.currentTarget.value)}
      >
        {member ? null : <option value={row.charm}>{row.charm}</option>}
        {members.map((charm) => (
          <option key={charm.id} value={charm.id}>
            {charm.name}
          </option>
        ))}
      </select>
      {member ? <CharmPicture charm={member} class="timer-row__pic" /> : <span class="timer-row__pic is-empty" />}
      <button
        type="button"
        class="icon-btn timer-row__remove"
        title={t('timer.removeTime')}
        aria-label={t('timer.removeTime')}
        onClick={props.onRemove}
      >
        ×
      </button>
    </li>
  );
}
