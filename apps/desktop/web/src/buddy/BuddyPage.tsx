// The main window's desk buddy page: on or off, the character, its name and
// size, the habits, the user's own reminders, the working hours. Every change
// sends the whole settings object; the typed name waits for a pause.
import './buddyPage.css';

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { callBuddy, getBuddy, onBuddyChanged, onCharmsChanged, saveBuddy } from '../app/commands';
import { useFrame } from '../frame/context';
import { PageHeader } from '../gallery/PageHeader';
import { plural, t } from '../i18n/i18n';
import { SettingsSaver } from '../app/saver';
import {
  type BuddySettings,
  type BuddyView,
  type CharacterEntry,
  chosenCharacter,
  currentCount,
  displayName,
  errorText,
  HABIT_INTERVALS,
  habitSetting,
  isPast,
  localTime,
  MAX_OWN,
  minuteTime,
  NAME_LENGTH,
  QUICK_TEXT_LENGTH,
  readBuddyView,
  SIZES,
  whenLine,
  withHabit,
} from './buddyData';
import { ReminderDialog, type ReminderPatch } from './ReminderEditor';
import { inMinutes, isoDate, type OwnReminder, readReminderText } from './reminderText';
import { Sprite } from './Sprite';

export const NAME_SAVE_DELAY_MILLIS = 600;
const FOCUS_QUICK_MILLIS = 50;

type Tab = 'health' | 'own' | 'buddies' | 'hours';

export function BuddyPage() {
  const frame = useFrame();
  const [view, setView] = useState<BuddyView | null>(null);
  const [settings, setSettings] = useState<BuddySettings | null>(null);
  const [error, setError] = useState('');
  const [tab, setTab] = useState<Tab>('health');
  const [editing, setEditing] = useState<number | null>(null);
  const [quick, setQuick] = useState('');
  const quickInput = useRef<HTMLInputElement>(null);
  const saver = useMemo(
    () => new SettingsSaver<BuddySettings, unknown>((record) => saveBuddy(record as unknown as Record<string, unknown>)),
    [],
  );
  // The listeners outlive a render: they read these.
  const loaded = useRef(false);
  const alive = useRef(true);

  useEffect(() => {
    const take = (reply: unknown, withSettings: boolean) => {
      if (!alive.current) return;
      const next = readBuddyView(reply);
      setView(next);
      if (withSettings || !loaded.current) setSettings(next.settings);
      loaded.current = true;
    };
    getBuddy().then(
      (reply) => take(reply, true),
      (failure: unknown) => frame.notify('error', String(failure)),
    );
    // Unsaved changes survive a reload of the rest; a change of the buddy
    // elsewhere replaces them.
    const stopCharms = onCharmsChanged(() => {
      getBuddy().then((reply) => take(reply, false), () => {});
    });
    const stopBuddy = onBuddyChanged(() => {
      saver.cancel();
      getBuddy().then((reply) => take(reply, true), () => {});
    });
    return () => {
      alive.current = false;
      stopCharms();
      stopBuddy();
      saver.cancel();
    };
  }, []);

  // The add request: the own reminders and their quick box, also when the
  // data first arrives.
  const ready = view !== null;
  useEffect(() => {
    if (!ready || frame.buddyAddRequest === 0) return;
    setTab('own');
    const timer = setTimeout(() => quickInput.current?.focus(), FOCUS_QUICK_MILLIS);
    return () => clearTimeout(timer);
  }, [frame.buddyAddRequest, ready]);

  if (!view || !settings) {
    return (
      <section class="page page--buddy" data-page="buddy">
        <PageHeader title={t('buddy.page.title')} subtitle={t('buddy.page.lead')} />
      </section>
    );
  }

  const save = (next: BuddySettings, delayMs = 0) => {
    const characterChanged = next.charm !== settings.charm;
    setSettings(next);
    saver.schedule(
      next,
      delayMs,
      () => {
        if (!alive.current) return;
        setError('');
        if (characterChanged) frame.reloadData();
      },
      (failure) => {
        if (alive.current) setError(errorText(failure));
      },
    );
  };

  const on = settings.on;
  const ownOn = frame.isOn('buddy.own');
  const chosen = chosenCharacter(view, settings);
  const now = new Date();
  const today = isoDate(now);
  const tabs: Array<[Tab, string]> = [['health', t('buddy.page.health')]];
  if (ownOn) {
    const count = settings.own.length;
    tabs.push(['own', count > 0 ? `${t('buddy.page.ownTitle')} · ${count}` : t('buddy.page.ownTitle')]);
  }
  if (view.characters.length > 0) tabs.push(['buddies', t('buddy.page.buddiesTab')]);
  tabs.push(['hours', t('buddy.page.hours')]);
  const shownTab = tabs.some(([id]) => id === tab) ? tab : 'health';

  const addReminder = (reminder: OwnReminder) => {
    const own = [...settings.own, reminder];
    save({ ...settings, own });
    setTab('own');
    setEditing(own.length - 1);
  };
  const changeReminder = (index: number, patch: ReminderPatch, saveNow: boolean) => {
    const own = settings.own.map((reminder, i) => (i === index ? { ...reminder, ...patch } : reminder));
    save({ ...settings, own }, saveNow ? 0 : NAME_SAVE_DELAY_MILLIS);
  };
  const removeReminder = (index: number) => {
    save({ ...settings, own: settings.own.filter((_, i) => i !== index) });
    setEditing(null);
  };
  const addQuick = () => {
    const reminder = readReminderText(quick, new Date());
    if (!reminder) {
      setError(t('buddy.err.noText'));
      return;
    }
    setQuick('');
    addReminder(reminder);
  };
  const addIn = (minutes: number) => {
    addReminder(inMinutes(quick.trim() || t('buddy.page.quickDefault'), minutes, new Date()));
    setQuick('');
  };
  const call = () => {
    callBuddy().then(
      () => setError(''),
      (failure: unknown) => setError(errorText(failure)),
    );
  };

  const waterRow = view.health.find((row) => row.id === 'water');
  const glasses = on && waterRow !== undefined && habitSetting(settings, waterRow).on;
  const streak = on && view.today.streak > 0;

  return (
    <section class={on ? 'page page--buddy' : 'page page--buddy buddy--off'} data-page="buddy">
      <PageHeader title={t('buddy.page.title')} subtitle={t('buddy.page.lead')} />
      <div class="buddy-layout">
        <aside class="buddy-side card">
          <label class="buddy-switch">
            <span id="buddy-on-label">{t('buddy.page.on')}</span>
            <button
              type="button"
              role="switch"
              class="switch"
              aria-checked={on}
              aria-labelledby="buddy-on-label"
              onClick={() => save({ ...settings, on: !on })}
            >
              <span class="switch__knob" />
            </button>
          </label>
          <div class="buddy-stage">
            {chosen?.talk ? (
              <Sprite clip={chosen.talk} walk={chosen.talk} scale={140 / Math.max(1, chosen.talk.height)} loops playing={on} class="buddy-stage__sprite" />
            ) : chosen ? (
              <img class="buddy-stage__picture" src={chosen.image} alt="" />
            ) : (
              <span class="buddy-stage__emoji" aria-hidden="true">
                🧍
              </span>
            )}
            {on ? <p class="buddy-stage__bubble">{t('buddy.page.hi', { name: displayName(settings, chosen) })}</p> : null}
          </div>
          {glasses || streak ? (
            <p class="buddy-counts">
              {glasses ? <span>{`💧 ${t('buddy.page.glasses', { count: view.today.water, goal: view.goal })}`}</span> : null}
              {streak ? (
                <span title={t('buddy.page.streakHint')}>{`🔥 ${plural('buddy.page.streak', view.today.streak)}`}</span>
              ) : null}
            </p>
          ) : null}
          {on && view.coming.length > 0 ? (
            <div class="buddy-coming">
              <h3>{t('buddy.page.comingToday')}</h3>
              <ul>
                {view.coming.map((item) => (
                  <li title={item.text}>{`${minuteTime(item.at)} ${item.meeting ? '📅 ' : '✓ '}${item.text}`}</li>
                ))}
              </ul>
            </div>
          ) : null}
          {view.paused || view.person ? (
            <p class="buddy-note muted">
              {view.paused ? `${t('buddy.page.paused')} ` : ''}
              {view.person ? t('buddy.page.withName', { name: view.person }) : ''}
            </p>
          ) : null}
          <label class="field" for="buddy-name">
            <span class="field__label">{t('buddy.page.name')}</span>
            <input
              id="buddy-name"
              class="input"
              type="text"
              maxLength={NAME_LENGTH}
              placeholder={chosen?.name || t('buddy.defaultName')}
              value={settings.name}
              disabled={!on}
              onInput={(e) => save({ ...settings, name: (e.target as HTMLInputElement).value }, NAME_SAVE_DELAY_MILLIS)}
            />
          </label>
          <div class="field" role="radiogroup" aria-labelledby="buddy-size-label">
            <span class="field__label" id="buddy-size-label">
              {t('buddy.page.size')}
            </span>
            <div class="segmented">
              {SIZES.map(([size, key]) => (
                <button
                  type="button"
                  role="radio"
                  aria-checked={settings.size === size}
                  class={settings.size === size ? 'segmented__item segmented__item--on' : 'segmented__item'}
                  disabled={!on}
                  onClick={() => save({ ...settings, size })}
                >
                  {t(key)}
                </button>
              ))}
            </div>
          </div>
          {view.characters.length === 0 ? <p class="muted small">{t('buddy.page.noCharacters')}</p> : null}
          <button type="button" class="btn" disabled={!on} onClick={call}>
            {t('buddy.page.call')}
          </button>
          {error ? (
            <p class="buddy-error" role="alert">
              {error}
            </p>
          ) : null}
        </aside>
        <div class="buddy-main">
          <div class="tabs" role="tablist">
            {tabs.map(([id, label]) => (
              <button
                type="button"
                role="tab"
                aria-selected={shownTab === id}
                class={shownTab === id ? 'tab tab--on' : 'tab'}
                onClick={() => setTab(id)}
              >
                {label}
              </button>
            ))}
          </div>
          <div class="buddy-stagebox">
            {shownTab === 'health' ? (
              <HabitRows view={view} settings={settings} disabled={!on} onSave={save} />
            ) : shownTab === 'own' ? (
              <div class="buddy-own">
                {currentCount(settings.own, today) < MAX_OWN ? (
                  <div class="buddy-quick card">
                    <label class="field field--wide" for="buddy-quick">
                      <span class="field__label">{t('buddy.page.quickLabel')}</span>
                      <input
                        ref={quickInput}
                        id="buddy-quick"
                        class="input"
                        type="text"
                        maxLength={QUICK_TEXT_LENGTH}
                        placeholder={t('buddy.page.quickPlaceholder')}
                        value={quick}
                        disabled={!on}
                        onInput={(e) => setQuick((e.target as HTMLInputElement).value)}
                        onKeyDown={(e) => {
                          if (e.key === 'Enter' && quick.trim()) addQuick();
                        }}
                      />
                    </label>
                    <div class="buddy-quick__buttons">
                      <button type="button" class="btn btn--primary" disabled={!on || !quick.trim()} onClick={addQuick}>
                        {t('buddy.page.quickAdd')}
                      </button>
                      {[15, 30].map((n) => (
                        <button type="button" class="btn" disabled={!on} onClick={() => addIn(n)}>
                          {`⏱ ${t('buddy.page.inMin', { n })}`}
                        </button>
                      ))}
                      <button type="button" class="btn" disabled={!on} onClick={() => addIn(60)}>
                        {`⏱ ${t('buddy.page.inHour')}`}
                      </button>
                      <button
                        type="button"
                        class="btn"
                        disabled={!on}
                        onClick={() => addReminder({ on: true, at: '18:00', text: t('buddy.page.ownExample'), days: 'daily' })}
                      >
                        {`+ ${t('buddy.page.ownAddShort')}`}
                      </button>
                    </div>
                  </div>
                ) : null}
                {settings.own.map((reminder, index) => (
                  <ReminderCard
                    reminder={reminder}
                    past={isPast(reminder, today)}
                    disabled={!on}
                    now={now}
                    onEdit={() => setEditing(index)}
                    onToggle={(value) => changeReminder(index, { on: value }, true)}
                    onRemove={() => removeReminder(index)}
                  />
                ))}
              </div>
            ) : shownTab === 'buddies' ? (
              <CharacterGrid characters={view.characters} chosen={chosen} disabled={!on} onChoose={(id) => save({ ...settings, charm: id })} />
            ) : (
              <div class="buddy-hours card">
                <label class="field" for="buddy-from">
                  <span class="field__label">{t('buddy.page.from')}</span>
                  <input
                    id="buddy-from"
                    class="input"
                    type="time"
                    value={settings.start}
                    disabled={!on}
                    onChange={(e) => {
                      const value = (e.target as HTMLInputElement).value;
                      if (value) save({ ...settings, start: value });
                    }}
                  />
                </label>
                <label class="field" for="buddy-to">
                  <span class="field__label">{t('buddy.page.to')}</span>
                  <input
                    id="buddy-to"
                    class="input"
                    type="time"
                    value={settings.end}
                    disabled={!on}
                    onChange={(e) => {
                      const value = (e.target as HTMLInputElement).value;
                      if (value) save({ ...settings, end: value });
                    }}
                  />
                </label>
                <label class="check">
                  <input
                    type="checkbox"
                    checked={settings.weekdaysOnly}
                    disabled={!on}
                    onChange={(e) => save({ ...settings, weekdaysOnly: (e.target as HTMLInputElement).checked })}
                  />
                  <span>{t('buddy.page.weekdaysOnly')}</span>
                </label>
              </div>
            )}
          </div>
        </div>
      </div>
      {editing !== null && settings.own[editing] ? (
        <ReminderDialog
          reminder={settings.own[editing]}
          number={editing + 1}
          disabled={!on}
          onChange={(patch, saveNow) => changeReminder(editing, patch, saveNow)}
          onRemove={() => removeReminder(editing)}
          onClose={() => setEditing(null)}
        />
      ) : null}
    </section>
  );
}

function HabitRows(props: {
  view: BuddyView;
  settings: BuddySettings;
  disabled: boolean;
  onSave: (next: BuddySettings) => void;
}) {
  const { view, settings, disabled, onSave } = props;
  return (
    <ul class="habit-rows card">
      {view.health.map((row) => {
        const every = habitSetting(settings, row);
        return (
          <li class={every.on && !disabled ? 'habit-row' : 'habit-row habit-row--off'} data-habit={row.id}>
            <input
              type="checkbox"
              aria-label={row.name}
              checked={every.on}
              disabled={disabled}
              onChange={(e) => onSave(withHabit(settings, row.id, { ...every, on: (e.target as HTMLInputElement).checked }))}
            />
            <span class="habit-row__emoji" aria-hidden="true">
              {row.emoji}
            </span>
            <span class="habit-row__name">{row.name}</span>
            <span class="habit-row__every">{t('buddy.page.every')}</span>
            <select
              class="input"
              aria-label={`${row.name} · ${t('buddy.page.every')}`}
              value={String(every.every)}
              disabled={disabled}
              onChange={(e) =>
                onSave(withHabit(settings, row.id, { ...every, every: Number((e.target as HTMLSelectElement).value) }))
              }
            >
              {HABIT_INTERVALS.map((n) => (
                <option value={String(n)}>{t('buddy.page.minutes', { n })}</option>
              ))}
            </select>
          </li>
        );
      })}
    </ul>
  );
}

function ReminderCard(props: {
  reminder: OwnReminder;
  past: boolean;
  disabled: boolean;
  now: Date;
  onEdit: () => void;
  onToggle: (on: boolean) => void;
  onRemove: () => void;
}) {
  const { reminder } = props;
  const text = reminder.text || t('buddy.page.quickDefault');
  const event = reminder.kind === 'event';
  const dim = !reminder.on || props.disabled || props.past;
  let classes = 'own-card card';
  if (dim) classes += ' own-card--dim';
  if (event) classes += ' own-card--event';
  return (
    <div class={classes}>
      <button type="button" class="own-card__main" title={t('buddy.page.edit')} onClick={props.onEdit}>
        <span class="own-card__time">
          {localTime(reminder.at)}
          {reminder.early && reminder.early > 0 ? ` · ${t('buddy.page.earlyMin', { n: reminder.early })}` : ''}
        </span>
        <span class="own-card__text">{`${event ? '📅' : '✅'} ${text}`}</span>
        <span class="own-card__when">{whenLine(reminder, props.now)}</span>
      </button>
      <button
        type="button"
        role="switch"
        class="switch"
        aria-checked={reminder.on}
        aria-label={t('buddy.page.ownOn', { text })}
        disabled={props.disabled}
        onClick={() => props.onToggle(!reminder.on)}
      >
        <span class="switch__knob" />
      </button>
      <button
        type="button"
        class="btn btn--icon"
        aria-label={t('buddy.page.ownRemoveNamed', { text })}
        title={t('greet.remove')}
        disabled={props.disabled}
        onClick={props.onRemove}
      >
        🗑
      </button>
    </div>
  );
}

function CharacterGrid(props: {
  characters: CharacterEntry[];
  chosen: CharacterEntry | null;
  disabled: boolean;
  onChoose: (id: string) => void;
}) {
  const [hovered, setHovered] = useState<string | null>(null);
  return (
    <div class="character-grid" role="radiogroup" aria-label={t('buddy.page.choose')}>
      {props.characters.map((character) => {
        const picked = props.chosen?.id === character.id;
        return (
          <button
            type="button"
            role="radio"
            aria-checked={picked}
            class={picked ? 'character character--chosen' : 'character'}
            disabled={props.disabled}
            onMouseEnter={() => setHovered(character.id)}
            onMouseLeave={() => setHovered((id) => (id === character.id ? null : id))}
            onClick={() => props.onChoose(character.id)}
          >
            {character.talk ? (
              <Sprite
                clip={character.talk}
                walk={character.talk}
                scale={96 / Math.max(1, character.talk.height)}
                loops
                playing={hovered === character.id}
              />
            ) : (
              <img class="character__picture" src={character.image} alt="" />
            )}
            <span class="character__name">{character.name}</span>
          </button>
        );
      })}
    </div>
  );
}
