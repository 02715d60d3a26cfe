import { useEffect, useRef } from 'preact/hooks';

import { t } from '../i18n/i18n';

export function WhatsNewDialog(props: { version: string; notes: string[]; onClose: () => void }) {
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    button.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') props.onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div
      class="backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) props.onClose();
      }}
    >
      <div class="dialog whats-new" role="dialog" aria-modal="true" aria-labelledby="whats-new-title">
        <div class="whats-new__mark" aria-hidden="true">
          ✦
        </div>
        <h2 id="whats-new-title">{t('whatsNew.title', { version: props.version })}</h2>
        <ul class="whats-new__notes">
          {props.notes.map((note) => (
            <li key={note}>{note}</li>
          ))}
        </ul>
        <button ref={button} class="btn btn--primary" onClick={props.onClose}>
          {t('whatsNew.close')}
        </button>
      </div>
    </div>
  );
}
