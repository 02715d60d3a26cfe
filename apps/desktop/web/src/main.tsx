// Boot: harden the window, settle the language, then show the view that the
// address's `page` asks for.
import './styles/app.css';

import { render } from 'preact';

import { getLanguage, onLanguageChanged } from './app/commands';
import { installHardening } from './boot/hardening';
import { BuddyWalkView } from './buddy/BuddyWalkView';
import { CountdownView } from './countdown/CountdownView';
import { MainWindow } from './frame/MainWindow';
import { SMALL_VIEWS, viewFor } from './frame/pages';
import { currentLanguage, setLanguage } from './i18n/i18n';
import { QuickAddView } from './quickadd/QuickAddView';
import { SayingView } from './saying/SayingView';
import { BoardView } from './scoreboard/BoardView';

async function setUpLanguage(): Promise<void> {
  try {
    setLanguage(await getLanguage());
  } catch {
    // The interface stays in English.
  }
  document.documentElement.lang = currentLanguage();
  onLanguageChanged(() => window.location.reload());
}

async function boot(): Promise<void> {
  installHardening(window);
  await setUpLanguage();
  const root = document.getElementById('root');
  if (!root) throw new Error('#root missing from index.html');
  const page = new URLSearchParams(window.location.search).get('page');
  const view = viewFor(page);
  if (view === 'main') {
    document.documentElement.classList.add('main-page');
    render(<MainWindow pageParam={page} />, root);
  } else if (view === 'saying') {
    document.documentElement.classList.add(SMALL_VIEWS[view]);
    render(<SayingView />, root);
  } else if (view === 'buddy-walk') {
    document.documentElement.classList.add(SMALL_VIEWS[view]);
    render(<BuddyWalkView />, root);
  } else if (view === 'quick-add') {
    document.documentElement.classList.add(SMALL_VIEWS[view]);
    render(<QuickAddView />, root);
  } else if (view === 'countdown') {
    document.documentElement.classList.add(SMALL_VIEWS[view]);
    render(<CountdownView />, root);
  } else if (view === 'scoreboard') {
    document.documentElement.classList.add(SMALL_VIEWS[view]);
    render(<BoardView />, root);
  } else {
    // The small windows' views arrive with their own features.
    document.documentElement.classList.add(SMALL_VIEWS[view]);
    render(<div class={`view view--${view}`} />, root);
  }
}

void boot();
