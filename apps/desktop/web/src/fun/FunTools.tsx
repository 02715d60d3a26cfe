// The fun corner's handy tools: age, days between dates, name number, bill
// splitter, unit converter and the focus timer.
import { useEffect, useState } from 'preact/hooks';

import { t } from '../i18n/i18n';
import {
  BREAK_LENGTHS,
  clockText,
  FOCUS_LENGTHS,
  type FocusPhase,
  isRunning,
  mainButton,
  timeLeft,
  windowFocusTimer,
} from './focus';
import { ResultBox, sendToCharm, TextField, usePersonField } from './parts';
import {
  age,
  dateText,
  daysBetween,
  localToday,
  nameNumber,
  parseDate,
  peopleCount,
  ROUND_CHOICES,
  splitBill,
  TIP_CHOICES,
  UNIT_KINDS,
  UNITS,
  unitsLine,
  type UnitKind,
} from './tools';

const whole = (n: number) => new Intl.NumberFormat().format(n);

function DateField(props: { label: string; value: string; max?: string; onInput: (value: string) => void }) {
  return (
    <label class="fun-field">
      <span class="fun-field__label">{props.label}</span>
      <input type="date" value={props.value} max={props.max} onInput={(event) => props.onInput(event.currentTarget.value)} />
    </label>
  );
}

export function AgeTool() {
  const today = localToday(new Date());
  const [born, setBorn] = useState('');
  const date = parseDate(born);
  const result = date ? age(date, today) : null;
  return (
    <>
      <DateField label={t('fun.age.born')} value={born} max={dateText(today)} onInput={setBorn} />
      {result?.kind === 'future' ? (
        <ResultBox big={t('fun.age.future')} />
      ) : result ? (
        <ResultBox big={t('fun.age.result', { years: result.years, months: result.months, days: result.days })}>
          <p>{t('fun.age.total', { days: whole(result.totalDays) })}</p>
          <p>
            {result.birthdayToday
              ? t('fun.age.today')
              : t('fun.age.next', { age: result.turning, days: result.nextBirthdayInDays })}
          </p>
        </ResultBox>
      ) : null}
    </>
  );
}

export function DaysTool() {
  const [from, setFrom] = useState(() => dateText(localToday(new Date())));
  const [to, setTo] = useState('');
  const start = parseDate(from);
  const end = parseDate(to);
  const result = start && end ? daysBetween(start, end) : null;
  return (
    <>
      <div class="fun-fields">
        <DateField label={t('fun.days.from')} value={from} onInput={setFrom} />
        <DateField label={t('fun.days.to')} value={to} onInput={setTo} />
      </div>
      {result ? (
        <ResultBox big={t('fun.days.result', { days: whole(Math.abs(result.days)) })}>
          <p>{t('fun.days.weeks', { weeks: result.weeks, days: result.restDays })}</p>
          <p>{t('fun.days.work', { days: result.workingDays })}</p>
        </ResultBox>
      ) : null}
    </>
  );
}

export function NumberTool() {
  const [name, setName] = usePersonField();
  const result = nameNumber(name);
  return (
    <>
      <TextField label={t('fun.number.name')} value={name} maxLength={60} onInput={setName} />
      {result.kind === 'latin' ? (
        <ResultBox big={t('fun.number.latin')} />
      ) : result.kind === 'number' ? (
        <ResultBox big={String(result.number)}>
          <p>{t('fun.number.result', { n: result.number })}</p>
          <p>{t(`fun.number.m.${result.number}`)}</p>
          <p class="fun-note">{t('fun.justForFun')}</p>
        </ResultBox>
      ) : null}
    </>
  );
}

export function SplitTool() {
  const [total, setTotal] = useState('');
  const [tip, setTip] = useState(0);
  const [people, setPeople] = useState('2');
  const [roundTo, setRoundTo] = useState(0);
  const bill = splitBill(Number(total), tip, peopleCount(people), roundTo);
  const money = (n: number, exact: boolean) =>
    new Intl.NumberFormat(undefined, { minimumFractionDigits: exact ? 2 : 0, maximumFractionDigits: 2 }).format(n);
  const exact = roundTo === 0;
  return (
    <>
      <div class="fun-fields">
        <label class="fun-field">
          <span class="fun-field__label">{t('fun.split.total')}</span>
          <input type="number" min={0} step={0.01} value={total} onInput={(event) => setTotal(event.currentTarget.value)} />
        </label>
        <label class="fun-field">
          <span class="fun-field__label">{t('fun.split.tip')}</span>
          <select value={String(tip)} onChange={(event) => setTip(Number(event.currentTarget.value))}>
            {TIP_CHOICES.map((choice) => (
              <option key={choice} value={String(choice)}>{`${choice} %`}</option>
            ))}
          </select>
        </label>
        <label class="fun-field">
          <span class="fun-field__label">{t('fun.split.people')}</span>
          <input
            type="number"
            min={1}
            max={100}
            step={1}
            value={people}
            onInput={(event) => setPeople(event.currentTarget.value)}
            onBlur={() => setPeople(String(peopleCount(people)))}
          />
        </label>
        <label class="fun-field">
          <span class="fun-field__label">{t('fun.split.round')}</span>
          <select value={String(roundTo)} onChange={(event) => setRoundTo(Number(event.currentTarget.value))}>
            {ROUND_CHOICES.map((choice) => (
              <option key={choice} value={String(choice)}>
                {choice === 0 ? t('fun.split.noRound') : String(choice)}
              </option>
            ))}
          </select>
        </label>
      </div>
      {bill ? (
        <ResultBox big={t('fun.split.each', { amount: money(bill.each, exact) })}>
          <p>{t('fun.split.detail', { tip: money(bill.tip, exact), all: money(bill.all, exact) })}</p>
          {bill.extra > 0.004 ? <p>{t('fun.split.extra', { amount: money(bill.extra, exact) })}</p> : null}
        </ResultBox>
      ) : null}
    </>
  );
}

export function UnitsTool() {
  const [kind, setKind] = useState<UnitKind>('length');
  const [value, setValue] = useState('1');
  const [from, setFrom] = useState('cm');
  const [to, setTo] = useState('inch');
  const chooseKind = (next: UnitKind) => {
    setKind(next);
    setFrom(UNITS[next][0][0]);
    setTo(UNITS[next][1][0]);
  };
  const line = unitsLine(kind, value, from, to);
  const unitSelect = (label: string, current: string, set: (unit: string) => void) => (
    <label class="fun-field">
      <span class="fun-field__label">{label}</span>
      <select value={current} onChange={(event) => set(event.currentTarget.value)}>
        {UNITS[kind].map(([unit]) => (
          <option key={unit} value={unit}>
            {unit}
          </option>
        ))}
      </select>
    </label>
  );
  return (
    <>
      <div class="fun-fields">
        <label class="fun-field">
          <span class="fun-field__label">{t('fun.units.kind')}</span>
          <select value={kind} onChange={(event) => chooseKind(event.currentTarget.value as UnitKind)}>
            {UNIT_KINDS.map((entry) => (
              <option key={entry} value={entry}>
                {t(`fun.units.${entry}`)}
              </option>
            ))}
          </select>
        </label>
        <label class="fun-field">
          <span class="fun-field__label">{t('fun.units.value')}</span>
          <input type="number" value={value} onInput={(event) => setValue(event.currentTarget.value)} />
        </label>
        {unitSelect(t('fun.units.from'), from, setFrom)}
        {unitSelect(t('fun.units.to'), to, setTo)}
      </div>
      {line ? <ResultBox big={line} /> : null}
    </>
  );
}

function useWindowFocusTimer() {
  const timer = windowFocusTimer((message) =>
    sendToCharm(t(message === 'done' ? 'fun.focus.done' : 'fun.focus.breakDone'), t('fun.focus.title')),
  );
  const [, setVersion] = useState(0);
  useEffect(() => timer.watch(() => setVersion((v) => v + 1)), [timer]);
  return timer;
}

export function FocusTool() {
  const timer = useWindowFocusTimer();
  const state = timer.state;
  const running = isRunning(state);
  const lengthSelect = (phase: FocusPhase, label: string, choices: readonly number[], current: number) => (
    <label class="fun-field">
      <span class="fun-field__label">{label}</span>
      <select
        value={String(current)}
        disabled={running}
        onChange={(event) => timer.setLength(phase, Number(event.currentTarget.value))}
      >
        {choices.map((minutes) => (
          <option key={minutes} value={String(minutes)}>
            {t('fun.focus.min', { n: minutes })}
          </option>
        ))}
      </select>
    </label>
  );
  return (
    <>
      <div class="fun-fields">
        {lengthSelect('focus', t('fun.focus.work'), FOCUS_LENGTHS, state.focusMinutes)}
        {lengthSelect('break', t('fun.focus.break'), BREAK_LENGTHS, state.breakMinutes)}
      </div>
      <div class={`fun-focus fun-focus--${state.phase}`}>
        <p class="fun-focus__time">{clockText(timeLeft(state, timer.clock()))}</p>
        <p class="fun-focus__phase">{t(state.phase === 'focus' ? 'fun.focus.focusing' : 'fun.focus.resting')}</p>
      </div>
      <div class="fun-row">
        <button type="button" class="btn btn--primary" onClick={() => timer.toggle()}>
          {t(`fun.focus.${mainButton(state)}`)}
        </button>
        <button type="button" class="btn" onClick={() => timer.reset()}>
          {t('fun.focus.reset')}
        </button>
        <span class="fun-note">{t('fun.focus.sessions', { n: state.done })}</span>
      </div>
      <p class="fun-note">{t('fun.focus.note')}</p>
    </>
  );
}
