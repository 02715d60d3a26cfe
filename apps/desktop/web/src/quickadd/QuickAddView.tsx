// The quick-add box: one own reminder from anywhere. It sizes its window to
// its card, which is all the window covers; it closes on Escape, on losing
// the focus (not while a save runs or the added card shows; a press outside
// the card goes to the window beneath, which takes it), and 1.2 s after an
// add.
import './quickadd.css';

import { useEffect, useRef, useState } from 'preact/hooks';

import {
  hideOwnWindow,
  onQuickAddOpen,
  onWindowBlur,
  quickAddClose,
  quickAddMore,
  quickAddSave,
  setOwnWindowSize,
} from '../app/commands';
import { watchContentBoxes } from '../app/contentBoxes';
import { errorText, startingReminder, summary } from '../buddy/buddyData';
import { ReminderEditor, type ReminderPatch } from '../buddy/ReminderEditor';
import type { OwnReminder } from '../buddy/reminderText';
import { t } from '../i18n/i18n';

export const ADDED_MILLIS = 1200;
export const WINDOW_WIDTH = 600;
export const HEIGHT_MARGIN = 40;
export const FOCUS_DELAY_MILLIS = 40;

const ignore = () => {};

export function QuickAddView() {
  const [reminder, setReminder] = useState<OwnReminder>(() => startingReminder(new Date()));
  const [error, setError] = useState('');
  const [added, setAdded] = useState<OwnReminder | null>(null);
  const [focusRequest, setFocusRequest] = useState(0);
  // Read by the listeners, which outlive a render.
  const busy = useRef(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const card = useRef<HTMLDivElement>(null);

  const close = () => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    quickAddClose().catch(ignore);
    hideOwnWindow().catch(ignore);
  };

  const reset = () => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    busy.current = false;
    setError('');
    setAdded(null);
    setReminder(startingReminder(new Date()));
    setFocusRequest((n) => n + 1);
  };

  useEffect(() => {
    reset();
    const stopOpen = onQuickAddOpen(() => reset());
    const stopBlur = onWindowBlur(() => {
      if (!busy.current) close();
    });
    const unwatch = watchContentBoxes();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      stopOpen();
      stopBlur();
      unwatch();
      window.removeEventListener('keydown', onKey);
      if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    };
  }, []);

  // The window follows the card's height.
  useEffect(() => {
    const element = card.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    let last = -1;
    const observer = new ResizeObserver(() => {
      const height = Math.ceil(element.getBoundingClientRect().height) + HEIGHT_MARGIN;
      if (height === last) return;
      last = height;
      setOwnWindowSize(WINDOW_WIDTH, height).catch(ignore);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const change = (patch: ReminderPatch) => {
    setReminder((current) => ({ ...current, ...patch }));
    setError('');
  };

  const submit = async () => {
    if (busy.current) return;
    const text = reminder.text.trim();
    if (!text) {
      setError(t('quickAdd.empty'));
      setFocusRequest((n) => n + 1);
      return;
    }
    busy.current = true;
    const sent = { ...reminder, text };
    try {
      await quickAddSave(sent as unknown as Record<string, unknown>);
    } catch (failure) {
      busy.current = false;
      setError(errorText(failure));
      return;
    }
    setAdded(sent);
    closeTimer.current = setTimeout(() => {
      closeTimer.current = null;
      busy.current = false;
      close();
    }, ADDED_MILLIS);
  };

  return (
    <div
      class="quick-add"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div class="quick-add__card" ref={card} data-content>
        {added ? (
          <div class="quick-add__added" role="status">
            <span class="quick-add__tick" aria-hidden="true">
              ✓
            </span>
            <strong>{t('quickAdd.added')}</strong>
            <p class="quick-add__added-line">{`${added.text} · ${summary(added, new Date())}`}</p>
          </div>
        ) : (
          <>
            <h1 class="quick-add__title">{`⏰ ${t('quickAdd.title')}`}</h1>
            <ReminderEditor
              reminder={reminder}
              number={1}
              onChange={(patch) => change(patch)}
              onSubmit={() => void submit()}
              focusRequest={focusRequest}
              focusDelayMs={FOCUS_DELAY_MILLIS}
            />
            <div class="quick-add__foot">
              <p class={error ? 'quick-add__hint quick-add__hint--error' : 'quick-add__hint'} role={error ? 'alert' : undefined}>
                {error || summary(reminder, new Date())}
              </p>
              <div class="quick-add__buttons">
                <button type="button" class="btn" onClick={() => quickAddMore().catch(ignore)}>
                  {t('quickAdd.more')}
                </button>
                <button type="button" class="btn" onClick={close}>
                  {t('quickAdd.cancel')}
                </button>
                <button type="button" class="btn btn--primary" onClick={() => void submit()}>
                  {t('quickAdd.add')}
                </button>
              </div>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
