// The main window's greetings page: the greeting switch and its trial, the
// times with their own messages, and the festival countdown with the
// festivals coming up. Every edit shows at once and saves the whole record;
// typed messages wait for a pause in the typing.
import './greetings.css';

import { useEffect, useState } from 'preact/hooks';

import { useAnswers } from '../app/answers';
import { festivalNow, getGreetings, greetNow, saveGreetings } from '../app/commands';
import { usePageSaver } from '../app/saver';
import { useFrame } from '../frame/context';
import { PageHeader } from '../gallery/PageHeader';
import { plural, t } from '../i18n/i18n';
import { Switch, TimeField } from '../settings/controls';
import {
  comingWhen,
  countryOptions,
  errorText,
  FESTIVAL_DAYS,
  type Greetings,
  type GreetingsInfo,
  type GreetingTime,
  localShortDate,
  localTime,
  MAX_TIMES,
  MESSAGE_LIMIT,
  nextTime,
  readInfo,
  TYPING_PAUSE_MS,
} from './logic';

export function GreetingsPage() {
  const { notify, isOn } = useFrame();
  const [info, setInfo] = useState<GreetingsInfo | null>(null);
  const [timesMessage, setTimesMessage] = useState<string | null>(null);
  const [festivalMessage, setFestivalMessage] = useState<string | null>(null);
  // The one pending save of the page: a typed message waits here, and any
  // other save replaces it, carrying its text along.
  const greetingsSaver = usePageSaver<Greetings, unknown>((greetings) => saveGreetings({ ...greetings }));
  const answers = useAnswers(() => greetingsSaver.hasPending());

  // The festivals coming up always follow the answer; the record the user
  // edits only when nothing was changed on the page while it was on its way.
  const read = (): Promise<void> => {
    const asked = answers.ask('read');
    return getGreetings().then(
      (reply) => {
        const next = readInfo(reply);
        if (!next || !asked.latest) return;
        setInfo((now) => (now && !asked.current ? { ...next, greetings: now.greetings } : next));
      },
      (failure: unknown) => {
        if (asked.latest) notify('error', errorText(failure));
      },
    );
  };

  useEffect(() => {
    void read();
  }, []);

  if (!info) {
    return (
      <section class="page page--greetings" data-page="greetings">
        <PageHeader title={t('greet.title')} subtitle={t('greet.lead')} />
      </section>
    );
  }

  const g = info.greetings;
  const put = (greetings: Greetings) => {
    answers.changed();
    setInfo((now) => (now ? { ...now, greetings } : now));
  };

  // Greeting and times: saved after `delayMs`; the page keeps the edit
  // whatever the answer.
  const saveTimes = (greetings: Greetings, delayMs = 0) => {
    put(greetings);
    greetingsSaver.schedule(
      greetings,
      delayMs,
      () => setTimesMessage(null),
      (failure) => setTimesMessage(errorText(failure)),
    );
    if (delayMs === 0) void greetingsSaver.flush();
  };
  const saveFestivals = (greetings: Greetings) => {
    put(greetings);
    greetingsSaver.schedule(
      greetings,
      0,
      () => {
        setFestivalMessage(null);
        void read();
      },
      (failure) => setFestivalMessage(errorText(failure)),
    );
    void greetingsSaver.flush();
  };
  const editTime = (index: number, change: Partial<GreetingTime>) => ({
    ...g,
    times: g.times.map((time, at) => (at === index ? { ...time, ...change } : time)),
  });

  const tryGreeting = () =>
    greetNow().then(
      () => setTimesMessage(null),
      (failure: unknown) => setTimesMessage(errorText(failure)),
    );
  const tryFestival = () =>
    festivalNow().then(
      () => setFestivalMessage(null),
      (failure: unknown) => {
        setFestivalMessage(errorText(failure));
        void read();
      },
    );

  const timesOn = isOn('greetings.times');
  const ownOn = isOn('greetings.own');
  const off = !g.on;

  return (
    <section class="page page--greetings" data-page="greetings">
      <PageHeader title={t('greet.title')} subtitle={t('greet.lead')} />

      <section class="card greet-section greet-section--hello">
        <div class="greet-head">
          <span class="row__label" id="greet-on">
            {t('greet.on')}
          </span>
          <Switch labelledBy="greet-on" on={g.on} onChange={(on) => saveTimes({ ...g, on })} />
          <button type="button" class="btn small" disabled={off} onClick={() => void tryGreeting()}>
            {t('greet.try')}
          </button>
        </div>
        <p class="muted greet-name">{info.name ? t('greet.withName', { name: info.name }) : t('greet.noName')}</p>
      </section>

      <section class="card greet-section greet-section--times" aria-disabled={off}>
        <h2 class="card-title">{t('greet.times')}</h2>
        <ul class="greet-times">
          {g.times.map((time, index) => {
            const shown = localTime(time.at);
            return (
              <li key={index} class={off || !time.on ? 'greet-time greet-time--dim' : 'greet-time'}>
                <input
                  type="checkbox"
                  checked={time.on}
                  disabled={off}
                  aria-label={t('greet.enabledNamed', { time: shown })}
                  onChange={(event) => saveTimes(editTime(index, { on: event.currentTarget.checked }))}
                />
                <TimeField
                  label={t('greet.timeNamed', { n: index + 1 })}
                  value={time.at}
                  disabled={off}
                  onTime={(at) => {
                    if (at !== time.at) saveTimes(editTime(index, { at }));
                  }}
                />
                {ownOn && (
                  <input
                    type="text"
                    class="greet-message"
                    maxLength={MESSAGE_LIMIT}
                    placeholder={t('greet.messageAuto')}
                    aria-label={t('greet.messageNamed', { time: shown })}
                    disabled={off}
                    value={time.text}
                    onInput={(event) => saveTimes(editTime(index, { text: event.currentTarget.value }), TYPING_PAUSE_MS)}
                  />
                )}
                {timesOn && g.times.length > 1 && (
                  <button
                    type="button"
                    class="btn small"
                    disabled={off}
                    aria-label={t('greet.removeNamed', { time: shown })}
                    onClick={() => saveTimes({ ...g, times: g.times.filter((_, at) => at !== index) })}
                  >
                    {t('greet.remove')}
                  </button>
                )}
              </li>
            );
          })}
        </ul>
        {timesOn && g.times.length < MAX_TIMES && (
          <button
            type="button"
            class="btn small greet-add"
            disabled={off}
            onClick={() => saveTimes({ ...g, times: [...g.times, { at: nextTime(g.times), on: true, text: '' }] })}
          >
            {`+ ${t('greet.add')}`}
          </button>
        )}
        {timesOn && g.times.length >= 3 && <p class="muted greet-max">{t('greet.max')}</p>}
        {timesMessage && (
          <p class="notice-inline notice-inline--error" role="alert">
            {timesMessage}
          </p>
        )}
        <p class="muted greet-when">{t('greet.when')}</p>
      </section>

      {isOn('greetings.festivals') && (
        <section class="card greet-section greet-section--festivals">
          <div class="greet-head">
            <span class="row__label" id="greet-fest">
              {t('greet.fest.title')}
            </span>
            <Switch
              labelledBy="greet-fest"
              on={g.festivals}
              onChange={(festivals) => saveFestivals({ ...g, festivals })}
            />
            <button type="button" class="btn small" disabled={!g.festivals} onClick={() => void tryFestival()}>
              {t('greet.fest.try')}
            </button>
          </div>
          <p class="muted">{t('greet.fest.lead')}</p>
          <div class="greet-choices" aria-disabled={!g.festivals}>
            <label class="greet-choice">
              <span>{t('greet.fest.country')}</span>
              <select
                value={g.festivalCountry}
                disabled={!g.festivals}
                onChange={(event) => saveFestivals({ ...g, festivalCountry: event.currentTarget.value })}
              >
                {countryOptions(info).map((option) => (
                  <option key={option.value} value={option.value}>
                    {option.label}
                  </option>
                ))}
              </select>
            </label>
            <label class="greet-choice">
              <span>{t('greet.fest.from')}</span>
              <select
                value={String(g.festivalDays)}
                disabled={!g.festivals}
                onChange={(event) => saveFestivals({ ...g, festivalDays: Number(event.currentTarget.value) })}
              >
                {FESTIVAL_DAYS.map((days) => (
                  <option key={days} value={String(days)}>
                    {plural('greet.fest.before', days)}
                  </option>
                ))}
              </select>
            </label>
          </div>
          {isOn('greetings.countdown') && (
            <div class="greet-head">
              <span class="row__label" id="greet-tag">
                {t('greet.fest.tag')}
              </span>
              <Switch
                labelledBy="greet-tag"
                on={g.festivalTag}
                disabled={!g.festivals}
                onChange={(festivalTag) => saveFestivals({ ...g, festivalTag })}
              />
            </div>
          )}
          {festivalMessage && (
            <p class="notice-inline notice-inline--error" role="alert">
              {festivalMessage}
            </p>
          )}
          <h3 class="greet-coming-title">{t('greet.fest.coming')}</h3>
          {info.coming.length === 0 ? (
            <p class="muted greet-none">{t('greet.fest.none')}</p>
          ) : (
            <ul class="greet-coming">
              {info.coming.map((festival) => (
                <li
                  key={festival.id}
                  class={
                    g.festivals && festival.days <= g.festivalDays ? 'greet-festival greet-festival--near' : 'greet-festival'
                  }
                >
                  <span class="greet-festival__name">{festival.name}</span>
                  <span class="greet-festival__date">{localShortDate(festival.date)}</span>
                  <span class="greet-festival__when">{comingWhen(festival.days)}</span>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
    </section>
  );
}
