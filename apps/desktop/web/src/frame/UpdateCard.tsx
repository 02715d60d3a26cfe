// The side bar's notice of a newer version: one button to the download page
// and a small "Later" that hides it until an even newer version comes.
import { useEffect, useState } from 'preact/hooks';

import { newVersion, openUpdatePage } from '../app/commands';
import { t } from '../i18n/i18n';

export const LATER_KEY = 'swaylet.newVersionLater';

interface Offer {
  version: string;
  note: string | null;
}

function laterVersion(): string | null {
  try {
    return window.localStorage.getItem(LATER_KEY);
  } catch {
    return null;
  }
}

export function UpdateCard(props: { charmCount: number; onError: (text: string) => void }) {
  const [offer, setOffer] = useState<Offer | null>(null);
  const [later, setLater] = useState<string | null>(laterVersion);

  useEffect(() => {
    let live = true;
    const ask = () =>
      newVersion().then(
        (reply) => {
          if (!live) return;
          const ok = reply && typeof reply.version === 'string' && reply.version !== '';
          setOffer(ok ? { version: reply.version, note: typeof reply.note === 'string' ? reply.note : null } : null);
        },
        () => {},
      );
    ask();
    window.addEventListener('focus', ask);
    return () => {
      live = false;
      window.removeEventListener('focus', ask);
    };
  }, [props.charmCount]);

  if (!offer || offer.version === later) return null;
  const tip = offer.note ?? t('update.ready', { version: offer.version });
  return (
    <div class="update-card">
      <button
        type="button"
        class="update-card__open"
        title={tip}
        onClick={() => openUpdatePage().catch((failure: string) => props.onError(String(failure)))}
      >
        <span class="update-card__icon" aria-hidden="true">
          ✨
        </span>
        <span class="update-card__text">
          <span class="update-card__title">{t('update.card', { version: offer.version })}</span>
          <span class="update-card__note">{offer.note ?? t('update.now')}</span>
        </span>
      </button>
      <button
        type="button"
        class="update-card__later"
        title={t('update.later')}
        aria-label={t('update.later')}
        onClick={() => {
          try {
            window.localStorage.setItem(LATER_KEY, offer.version);
          } catch {
            // Without storage the card only hides for this view.
          }
          setLater(offer.version);
        }}
      >
        ×
      </button>
    </div>
  );
}
