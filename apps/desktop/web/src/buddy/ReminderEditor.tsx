// The editor of one own reminder (the buddy page's dialog and the quick-add
// box), and the dialog around it. Each change goes to the owner as a patch,
// with whether it is to be saved at once (every field but the text).
import './editor.css';

import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';

import { t } from '../i18n/i18n';
import { DAY_CHOICES, intervalText, TEXT_LENGTH, weekdayName } from './buddyData';
import { EARLY_CHOICES, isoDate, type OwnReminder, REPEAT_CHOICES, type ReminderDays } from './reminderText';

export type ReminderPatch = Partial<OwnReminder>;

interface EditorProps {
  reminder: OwnReminder;
  // Counted from 1, for the fields' ids.
  number: number;
  disabled?: boolean;
  onChange: (patch: ReminderPatch, saveNow: boolean) => void;
  // Enter in a field.
  onSubmit?: () => void;
  // Set when the text field is to take the focus (the value changes to ask again).
  focusRequest?: number;
  focusDelayMs?: number;
}

export function ReminderEditor(props: EditorProps) {
  const { reminder, number, disabled, onChange } = props;
  const text = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (props.focusRequest === undefined) return;
    const timer = setTimeout(() => text.current?.focus(), props.focusDelayMs ?? 0);
    return () => clearTimeout(timer);
  }, [props.focusRequest]);

  const id = (field: string) => `reminder-${number}-${field}`;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter' && props.onSubmit) {
      event.preventDefault();
      props.onSubmit();
    }
  };
  // Time and date fields report every edit as it is made: some engines send
  // their change event only when the field is left, and the summary and an
  // Enter pressed in the field would go on with the old value.
  const days = reminder.days ?? 'daily';
  const repeat = reminder.repeat ?? 0;
  const weekdays = reminder.weekdays ?? [];

  const chooseDays = (value: ReminderDays) => {
    onChange(
      {
        days: value,
        weekdays: value === 'choose' ? (weekdays.length > 0 ? weekdays : [0, 2, 4]) : [],
        date: value === 'once' ? reminder.date || isoDate(new Date()) : '',
      },
      true,
    );
  };
  const toggleDay = (day: number) => {
    const next = weekdays.includes(day) ? weekdays.filter((d) => d !== day) : [...weekdays, day];
    onChange({ weekdays: next.sort((a, b) => a - b) }, true);
  };

  return (
    <div class="reminder-editor" onKeyDown={onKeyDown}>
      <label class="field field--wide" for={id('text')}>
        <span class="field__label">{t('buddy.page.what')}</span>
        <input
          ref={text}
          id={id('text')}
          class="input"
          type="text"
          maxLength={TEXT_LENGTH}
          value={reminder.text}
          disabled={disabled}
          onInput={(e) => onChange({ text: (e.target as HTMLInputElement).value }, false)}
        />
      </label>
      <div class="reminder-editor__row">
        <label class="field" for={id('at')}>
          <span class="field__label">{t('buddy.page.time')}</span>
          <input
            id={id('at')}
            class="input"
            type="time"
            value={reminder.at}
            disabled={disabled}
            onInput={(e) => {
              const value = (e.target as HTMLInputElement).value;
              if (value) onChange({ at: value }, true);
            }}
          />
        </label>
        <label class="field" for={id('kind')}>
          <span class="field__label">{t('buddy.page.kind')}</span>
          <select
            id={id('kind')}
            class="input"
            value={reminder.kind === 'event' ? 'event' : 'task'}
            disabled={disabled}
            onChange={(e) => onChange({ kind: (e.target as HTMLSelectElement).value as 'task' | 'event' }, true)}
          >
            <option value="task">{t('buddy.page.kindTask')}</option>
            <option value="event">{t('buddy.page.kindEvent')}</option>
          </select>
        </label>
        <label class="field" for={id('days')}>
          <span class="field__label">{t('buddy.page.whichDays')}</span>
          <select
            id={id('days')}
            class="input"
            value={days}
            disabled={disabled}
            onChange={(e) => chooseDays((e.target as HTMLSelectElement).value as ReminderDays)}
          >
            {DAY_CHOICES.map(([value, key]) => (
              <option value={value}>{t(key)}</option>
            ))}
          </select>
        </label>
      </div>
      {days === 'choose' ? (
        <div class="day-chips" role="group" aria-label={t('buddy.page.chooseDays')}>
          {[0, 1, 2, 3, 4, 5, 6].map((day) => (
            <button
              type="button"
              class={weekdays.includes(day) ? 'chip-toggle chip-toggle--on' : 'chip-toggle'}
              aria-pressed={weekdays.includes(day)}
              disabled={disabled}
              onClick={() => toggleDay(day)}
            >
              {weekdayName(day)}
            </button>
          ))}
        </div>
      ) : null}
      {days === 'once' ? (
        <label class="field" for={id('date')}>
          <span class="field__label">{t('buddy.page.onDate')}</span>
          <input
            id={id('date')}
            class="input"
            type="date"
            min={isoDate(new Date())}
            value={reminder.date ?? ''}
            disabled={disabled}
            onInput={(e) => {
              const value = (e.target as HTMLInputElement).value;
              if (value) onChange({ date: value }, true);
            }}
          />
        </label>
      ) : null}
      <div class="reminder-editor__row">
        <label class="field" for={id('early')}>
          <span class="field__label">{t('buddy.page.early')}</span>
          <select
            id={id('early')}
            class="input"
            value={String(reminder.early ?? 0)}
            disabled={disabled}
            onChange={(e) => onChange({ early: Number((e.target as HTMLSelectElement).value) }, true)}
          >
            {EARLY_CHOICES.map((n) => (
              <option value={String(n)}>{n === 0 ? t('buddy.page.earlyNone') : t('buddy.page.earlyMin', { n })}</option>
            ))}
          </select>
        </label>
        <label class="field" for={id('repeat')}>
          <span class="field__label">{t('buddy.page.repeat')}</span>
          <select
            id={id('repeat')}
            class="input"
            value={String(repeat)}
            disabled={disabled}
            onChange={(e) => {
              const next = Number((e.target as HTMLSelectElement).value);
              onChange({ repeat: next, until: next > 0 ? reminder.until || '18:00' : '' }, true);
            }}
          >
            {REPEAT_CHOICES.map((n) => (
              <option value={String(n)}>
                {n === 0 ? t('buddy.page.repeatNone') : t('buddy.page.repeatEvery', { every: intervalText(n) })}
              </option>
            ))}
          </select>
        </label>
        {repeat > 0 ? (
          <label class="field" for={id('until')}>
            <span class="field__label">{t('buddy.page.until')}</span>
            <input
              id={id('until')}
              class="input"
              type="time"
              value={reminder.until || '18:00'}
              disabled={disabled}
              onInput={(e) => {
                const value = (e.target as HTMLInputElement).value;
                if (value) onChange({ until: value }, true);
              }}
            />
          </label>
        ) : null}
      </div>
    </div>
  );
}

interface DialogProps {
  reminder: OwnReminder;
  number: number;
  disabled: boolean;
  onChange: (patch: ReminderPatch, saveNow: boolean) => void;
  onRemove: () => void;
  onClose: () => void;
}

export function ReminderDialog(props: DialogProps) {
  // Heard from the render that opens it, as a frame later loses an Escape
  // pressed straight after.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') props.onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [props.onClose]);
  return (
    <div
      class="backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) props.onClose();
      }}
    >
      <div class="dialog reminder-dialog" role="dialog" aria-modal="true" aria-label={t('buddy.page.edit')}>
        <h2 class="dialog__title">{t('buddy.page.edit')}</h2>
        <ReminderEditor
          reminder={props.reminder}
          number={props.number}
          disabled={props.disabled}
          onChange={props.onChange}
          focusRequest={props.number}
        />
        <div class="dialog__actions">
          <button type="button" class="btn btn--danger" disabled={props.disabled} onClick={props.onRemove}>
            {`🗑 ${t('greet.remove')}`}
          </button>
          <button type="button" class="btn btn--primary" onClick={props.onClose}>
            {t('buddy.page.doneEditing')}
          </button>
        </div>
      </div>
    </div>
  );
}
