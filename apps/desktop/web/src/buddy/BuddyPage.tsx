// The main window's desk buddy page: on or off, the character, its name and
// size, the habits, the user's own reminders, the working hours. Every change
// sends the whole settings object; the typed name waits for a pause.
import './buddyPage.css';

import { useEffect, useRef, useState } from 'preact/hooks';

import { useAnswers } from '../app/answers';
import { callBuddy, getBuddy, onBuddyChanged, onCharmsChanged, saveBuddy } from '../app/commands';
import { usePageSaver } from '../app/saver';
import { useFrame } from '../frame/context';
import { PageHeader } from '../gallery/PageHeader';
import { plural, t } from '../i18n/i18n';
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
import { carryKeys, hasTyped, type KeyedSettings, newKey, type Typed, withNewKeys, withTyped } from './ownList';
import { ReminderDialog, type ReminderPatch } from './ReminderEditor';
import { inMinutes, isoDate, type OwnReminder, readReminderText } from './reminderText';
import { Sprite } from './Sprite';

export const NAME_SAVE_DELAY_MILLIS = 600;
const FOCUS_QUICK_MILLIS = 50;

type Tab = 'health' | 'own' | 'buddies' | 'hours';

export function BuddyPage() {
  const frame = useFrame();
  const [view, setView] = useState<BuddyView | null>(null);
  const [list, setList] = useState<KeyedSettings | null>(null);
  const [error, setError] = useState('');
  const [tab, setTab] = useState<Tab>('health');
  // The key of the reminder being edited.
  const [editing, setEditing] = useState<number | null>(null);
  const [quick, setQuick] = useState('');
  const quickInput = useRef<HTMLInputElement>(null);
  // The listeners outlive a render: they read these. `stored` is the record
  // the application holds as far as the page knows (the last one read or
  // sent); `typed` what was typed and not sent yet.
  const stored = useRef<KeyedSettings | null>(null);
  const typed = useRef<Typed>({ texts: new Map() });
  const saver = usePageSaver<KeyedSettings, unknown>((record) => {
    stored.current = record;
    typed.current = { texts: new Map() };
    return saveBuddy(record.settings as unknown as Record<string, unknown>);
  });
  const answers = useAnswers();
  // The first reply's settings, and those after a change elsewhere, replace
  // the page's; other replies bring only the rest.
  const wantSettings = useRef(true);
  const loaded = useRef(false);

  const onSaved = (characterChanged: boolean) => () => {
    if (!answers.open) return;
    setError('');
    if (characterChanged) frame.reloadData();
  };
  const onRefused = (failure: string) => {
    if (answers.open) setError(errorText(failure));
  };

  // The application's record, with what the user typed meanwhile put back
  // over it and sent again.
  const takeSettings = (settings: BuddySettings) => {
    const base = stored.current ? carryKeys(stored.current, settings) : withNewKeys(settings);
    stored.current = base;
    const shown = withTyped(base, typed.current);
    setList(shown);
    setEditing((key) => (key !== null && shown.keys.includes(key) ? key : null));
    if (hasTyped(typed.current)) saver.schedule(shown, NAME_SAVE_DELAY_MILLIS, onSaved(false), onRefused);
  };

  useEffect(() => {
    const load = () => {
      const asked = answers.ask('read');
      getBuddy().then(
        (reply) => {
          if (!asked.latest) return;
          const next = readBuddyView(reply);
          setView(next);
          loaded.current = true;
          if (!wantSettings.current) return;
          // Something changed on the page while the answer was on its way:
          // it may lack a save sent after it was asked.
          if (!asked.current) return load();
          wantSettings.current = false;
          takeSettings(next.settings);
        },
        (failure: unknown) => {
          if (asked.latest && !loaded.current) frame.notify('error', String(failure));
        },
      );
    };
    load();
    const stopCharms = onCharmsChanged(load);
    // A change elsewhere (an answered or tidied reminder, the quick-add box):
    // the waiting save would undo it; what it carried is typed again over
    // the new record.
    const stopBuddy = onBuddyChanged(() => {
      saver.cancel();
      wantSettings.current = true;
      load();
    });
    return () => {
      stopCharms();
      stopBuddy();
      // Leaving while typed text waits for the new record: it still goes.
      const left = typed.current;
      if (wantSettings.current && loaded.current && hasTyped(left) && !saver.hasPending()) {
        getBuddy().then(
          (reply) => {
            const known = stored.current;
            const settings = readBuddyView(reply).settings;
            const base = known ? carryKeys(known, settings) : withNewKeys(settings);
            saveBuddy(withTyped(base, left).settings as unknown as Record<string, unknown>).catch(() => {});
          },
          () => {},
        );
      }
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

  if (!view || !list) {
    return (
      <section class="page page--buddy" data-page="buddy">
        <PageHeader title={t('buddy.page.title')} subtitle={t('buddy.page.lead')} />
      </section>
    );
  }

  const settings = list.settings;
  const save = (next: KeyedSettings, delayMs = 0) => {
    answers.changed();
    setList(next);
    saver.schedule(next, delayMs, onSaved(next.settings.charm !== settings.charm), onRefused);
  };
  // Everything but the own reminders.
  const saveSettings = (next: BuddySettings, delayMs = 0) => save({ settings: next, keys: list.keys }, delayMs);

  const on = settings.on;
  const editIndex = editing === null ? -1 : list.keys.indexOf(editing);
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
    const key = newKey();
    save({ settings: { ...settings, own: [...settings.own, reminder] }, keys: [...list.keys, key] });
    setTab('own');
    setEditing(key);
  };
  const changeReminder = (key: number, patch: ReminderPatch, saveNow: boolean) => {
    const at = list.keys.indexOf(key);
    if (at < 0) return;
    if (!saveNow && patch.text !== undefined) typed.current.texts.set(key, patch.text);
    const own = settings.own.map((reminder, i) => (i === at ? { ...reminder, ...patch } : reminder));
    save({ settings: { ...settings, own }, keys: list.keys }, saveNow ? 0 : NAME_SAVE_DELAY_MILLIS);
  };
  const removeReminder = (key: number) => {
    const at = list.keys.indexOf(key);
    if (at >= 0) {
      save({
        settings: { ...settings, own: settings.own.filter((_, i) => i !== at) },
        keys: list.keys.filter((_, i) => i !== at),
      });
    }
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
              onClick={() => saveSettings({ ...settings, on: !on })}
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
              onInput={(e) => {
                const name = (e.target as HTMLInputElement).value;
                typed.current.name = name;
                saveSettings({ ...settings, name }, NAME_SAVE_DELAY_MILLIS);
              }}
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
                  onClick={() => saveSettings({ ...settings, size })}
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
              <HabitRows view={view} settings={settings} disabled={!on} onSave={saveSettings} />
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
                {settings.own.map((reminder, index) => {
                  const key = list.keys[index];
                  return (
                    <ReminderCard
                      key={key}
                      reminder={reminder}
                      past={isPast(reminder, today)}
                      disabled={!on}
                      now={now}
                      onEdit={() => setEditing(key)}
                      onToggle={(value) => changeReminder(key, { on: value }, true)}
                      onRemove={() => removeReminder(key)}
                    />
                  );
                })}
              </div>
            ) : shownTab === 'buddies' ? (
              <CharacterGrid characters={view.characters} chosen={chosen} disabled={!on} onChoose={(id) => saveSettings({ ...settings, charm: id })} />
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
                    onInput={(e) => {
                      const value = (e.target as HTMLInputElement).value;
                      if (value) saveSettings({ ...settings, start: value });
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
                    onInput={(e) => {
                      const value = (e.target as HTMLInputElement).value;
                      if (value) saveSettings({ ...settings, end: value });
                    }}
                  />
                </label>
                <label class="check">
                  <input
                    type="checkbox"
                    checked={settings.weekdaysOnly}
                    disabled={!on}
                    onChange={(e) => saveSettings({ ...settings, weekdaysOnly: (e.target as HTMLInputElement).checked })}
                  />
                  <span>{t('buddy.page.weekdaysOnly')}</span>
                </label>
              </div>
            )}
          </div>
        </div>
      </div>
      {editing !== null && editIndex >= 0 ? (
        <ReminderDialog
          reminder={settings.own[editIndex]}
          number={editIndex + 1}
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
      <button
        type="button"
        class="own-card__main"
        title={t('buddy.page.edit')}
        disabled={props.disabled}
        onClick={props.onEdit}
      >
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
