import type { ComponentChildren } from 'preact';

import type { RotationStatus } from '../app/types';
import { t } from '../i18n/i18n';
import { ICONS } from './icons';
import { NAV_PAGES, type NavPage, type Page } from './pages';

export interface SidebarProps {
  page: Page;
  isOn: (key: string) => boolean;
  // Numbers of new charms and new prompt styles for the gallery and create rows.
  badges: Partial<Record<NavPage, number>>;
  rotation: RotationStatus | null;
  version: string;
  // The update card, when the window has one to show.
  updateCard?: ComponentChildren;
  onGoTo: (page: Page) => void;
  onOpenSettings: () => void;
  onToggleTimer: () => void;
}

export function Sidebar(props: SidebarProps) {
  const settingsOpen = props.page !== 'about' && !NAV_PAGES.some((entry) => entry.page === props.page);
  return (
    <aside class="sidebar">
      <div class="brand">
        <img class="brand__mark" src="/icon.svg" alt="" width="28" height="28" draggable={false} />
        <span class="brand__name">Swaylet</span>
      </div>
      <nav class="nav" aria-label="Swaylet">
        <ul class="nav__list">
          {NAV_PAGES.filter((entry) => props.isOn(entry.page)).map((entry) => {
            const current = entry.page === props.page;
            const badge = props.badges[entry.page] ?? 0;
            const Icon = ICONS[entry.page]!;
            return (
              <li key={entry.page} class="nav__row">
                <button
                  type="button"
                  class={current ? 'nav__item nav__item--on' : 'nav__item'}
                  aria-current={current ? 'page' : undefined}
                  onClick={() => props.onGoTo(entry.page)}
                >
                  <Icon />
                  <span class="nav__text">
                    <span class="nav__title">{t(entry.titleKey)}</span>
                    {entry.page === 'timer' && props.rotation ? (
                      <span class={props.rotation.paused ? 'pill pill--paused' : 'pill pill--on'}>
                        {t(props.rotation.paused ? 'rotate.paused' : 'nav.timerOn')}
                      </span>
                    ) : null}
                  </span>
                  {badge > 0 ? <span class="badge">{badge}</span> : null}
                </button>
                {entry.page === 'timer' && props.rotation ? (
                  <TimerToggle paused={props.rotation.paused} onToggle={props.onToggleTimer} />
                ) : null}
              </li>
            );
          })}
        </ul>
      </nav>
      <div class="sidebar__foot">
        <div class="sidebar__slot" data-slot="update-card">
          {props.updateCard}
        </div>
        <button
          type="button"
          class={settingsOpen ? 'nav__item nav__item--on' : 'nav__item'}
          aria-current={settingsOpen ? 'page' : undefined}
          onClick={props.onOpenSettings}
        >
          {ICONS.settings!()}
          <span class="nav__title">{t('settings.title')}</span>
        </button>
        <button
          type="button"
          class={props.page === 'about' ? 'nav__item nav__item--on' : 'nav__item'}
          aria-current={props.page === 'about' ? 'page' : undefined}
          onClick={() => props.onGoTo('about')}
        >
          {ICONS.about!()}
          <span class="nav__title">{t('about.title')}</span>
        </button>
        <div class="sidebar__version">
          {props.version ? t('about.versionShort', { version: props.version }) : ''}
        </div>
      </div>
    </aside>
  );
}

function TimerToggle(props: { paused: boolean; onToggle: () => void }) {
  const label = t(props.paused ? 'nav.resumeTimer' : 'nav.pauseTimer');
  return (
    <button type="button" class="icon-btn nav__action" aria-label={label} title={label} onClick={props.onToggle}>
      {props.paused ? ICONS.play!() : ICONS.pause!()}
    </button>
  );
}
