// The about page: name, version, publisher, the maker's links and feedback.
import { useEffect, useState } from 'preact/hooks';

import { aboutInfo, openAboutLink } from '../app/commands';
import type { AboutInfo } from '../app/types';
import { t } from '../i18n/i18n';

const BUTTON_KINDS = ['website', 'instagram', 'facebook', 'youtube'];

export function AboutPage(props: { hasNotes: (version: string) => boolean; onWhatsNew: (version: string) => void }) {
  const [info, setInfo] = useState<AboutInfo | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [linkError, setLinkError] = useState<string | null>(null);

  useEffect(() => {
    aboutInfo().then(setInfo, (failure: string) => setLoadError(String(failure)));
  }, []);

  const open = (kind: string) => {
    setLinkError(null);
    openAboutLink(kind).catch((failure: string) => setLinkError(String(failure)));
  };

  if (!info) {
    return (
      <section class="page page--about" data-page="about">
        <p class={loadError ? 'about__error' : 'about__loading'}>{loadError ?? t('settings.loading')}</p>
      </section>
    );
  }
  const links = Array.isArray(info.links) ? info.links : [];
  const email = links.find(([kind]) => kind === 'email');
  // The legal pages live on the maker's site: without a site address (no
  // website link) they have no address either, and opening one would fail.
  const hasSite = links.some(([kind]) => kind === 'website');
  const [before, after] = t('about.madeWithLove', { heart: '\u0000' }).split('\u0000');
  return (
    <section class="page page--about" data-page="about">
      <div class="about">
        <img class="about__icon" src="/icon.svg" alt="" width="112" height="112" draggable={false} />
        <h1 class="about__name">{info.name}</h1>
        <p class="about__tagline">{t('about.tagline')}</p>
        <p class="about__meta">
          <span>{t('settings.version', { version: info.version })}</span>
          {' · '}
          <span>{t('about.publisher', { publisher: info.publisher })}</span>
          {props.hasNotes(info.version) ? (
            <>
              {' · '}
              <button type="button" class="link" onClick={() => props.onWhatsNew(info.version)}>
                {t('whatsNew.link')}
              </button>
            </>
          ) : null}
        </p>
        <div class="about__links">
          {links
            .filter(([kind]) => BUTTON_KINDS.includes(kind))
            .map(([kind]) => (
              <button key={kind} type="button" class="btn" onClick={() => open(kind)}>
                {t(`about.${kind}`)}
              </button>
            ))}
        </div>
        {email ? (
          <div class="about__feedback">
            <h2>{t('about.feedbackTitle')}</h2>
            <p>{t('about.feedbackText')}</p>
            <button type="button" class="btn btn--primary" onClick={() => open('email')}>
              {t('about.feedbackButton', { address: email[1] })}
            </button>
          </div>
        ) : null}
        {linkError ? (
          <p class="about__error" role="alert">
            {linkError}
          </p>
        ) : null}
        <footer class="about__foot">
          <p>
            {before}
            <span class="about__heart">♥</span>
            {after ?? ''}
          </p>
          {hasSite ? (
            <p class="about__legal">
              {(['privacy', 'terms', 'refunds'] as const).map((kind) => (
                <button key={kind} type="button" class="link" onClick={() => open(kind)}>
                  {t(`about.${kind}`)}
                </button>
              ))}
            </p>
          ) : null}
        </footer>
      </div>
    </section>
  );
}
