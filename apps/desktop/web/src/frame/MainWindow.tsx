// The main window: side bar, page switching, notices and the What's new check.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';

import {
  aboutInfo,
  markWhatsNewSeen,
  onNavigate,
  pauseCharmTimer,
  whatsNewPending,
} from '../app/commands';
import { isOn, useFeatures } from '../app/features';
import { useWindowData, type WindowData } from '../app/windowData';
import { BuddyPage } from '../buddy/BuddyPage';
import { CreatePage } from '../create/CreatePage';
import { FunPage } from '../fun/FunPage';
import { GalleryPage } from '../gallery/GalleryPage';
import { PacksPage } from '../gallery/PacksPage';
import {
  browserStore,
  newPromptIds,
  readIds,
  SEEN_PROMPTS_KEY,
  SeenCharms,
  seenPromptsAfter,
  writeIds,
} from '../gallery/seen';
import { GreetingsPage } from '../greetings/GreetingsPage';
import { currentLanguage, t } from '../i18n/i18n';
import { ScoreboardPage } from '../scoreboard/ScoreboardPage';
import { SettingsView } from '../settings/SettingsView';
import { TimerPage } from '../timer/TimerPage';
import { AboutPage } from './AboutPage';
import { FrameContext, type FrameServices } from './context';
import { frameReducer, initialFrameState, nextNoticeId, type NoticeTone } from './frameState';
import { NoticeBar } from './NoticeBar';
import { isSettingsPage, type Page } from './pages';
import { notesFor } from './releaseNotes';
import { Sidebar } from './Sidebar';
import { UpdateCard } from './UpdateCard';
import { WhatsNewDialog } from './WhatsNewDialog';

export function MainWindow(props: { pageParam: string | null }) {
  const [state, dispatch] = useReducer(frameReducer, props.pageParam, initialFrameState);
  const features = useFeatures();
  const { data, reload } = useWindowData();
  const [version, setVersion] = useState('');
  const [aboutWhatsNew, setAboutWhatsNew] = useState<string | null>(null);
  const flagOn = useCallback((key: string) => isOn(features, key), [features]);
  const seen = useSeenRecords(data, state.page);
  const favoritesTaken = useRef(0);

  const goTo = useCallback((page: Page) => dispatch({ type: 'goTo', page }), []);
  const notify = useCallback((tone: NoticeTone, text: string) => {
    const id = nextNoticeId();
    dispatch({ type: 'notify', tone, text, id });
    return id;
  }, []);
  const dismiss = useCallback((id: number) => dispatch({ type: 'closeNotice', id }), []);

  useEffect(() => {
    aboutInfo().then(
      (info) => setVersion(typeof info?.version === 'string' ? info.version : ''),
      () => {},
    );
    return onNavigate((payload) => dispatch({ type: 'navigate', payload }));
  }, []);

  useEffect(() => {
    if (features.known) dispatch({ type: 'flagsKnown', isOn: flagOn });
  }, [features, state.page]);

  // A reload shows the page the user was on; no history entries pile up.
  const firstPage = useRef(true);
  useEffect(() => {
    if (firstPage.current) {
      firstPage.current = false;
      return;
    }
    try {
      const url = new URL(window.location.href);
      url.searchParams.set('page', state.page);
      window.history.replaceState(window.history.state, '', url.toString());
    } catch {
      // An address that cannot be rewritten only costs the reload position.
    }
  }, [state.page]);

  const askedWhatsNew = useRef(false);
  useEffect(() => {
    if (!features.known || askedWhatsNew.current) return;
    askedWhatsNew.current = true;
    whatsNewPending().then(
      (pending) => {
        if (typeof pending !== 'string' || pending === '') return;
        if (notesFor(pending, currentLanguage(), flagOn).length > 0) {
          dispatch({ type: 'openWhatsNew', version: pending });
        } else {
          markWhatsNewSeen().catch(() => {});
        }
      },
      () => {},
    );
  }, [features.known]);

  const toggleTimer = () => {
    const wasPaused = data.rotation?.paused === true;
    pauseCharmTimer(!wasPaused).then(
      () => {
        notify('info', t(wasPaused ? 'nav.timerResumed' : 'nav.timerPausedNote'));
        reload();
      },
      (failure: string) => notify('error', failure),
    );
  };

  const closeWhatsNew = () => {
    dispatch({ type: 'closeWhatsNew' });
    markWhatsNewSeen().catch(() => {});
  };

  const services: FrameServices = {
    page: state.page,
    goTo,
    notify,
    dismiss,
    isOn: flagOn,
    featuresKnown: features.known,
    data,
    reloadData: reload,
    favoritesRequest: state.favoritesRequest,
    buddyAddRequest: state.buddyAddRequest,
    takeFavoritesRequest: () => {
      if (state.favoritesRequest === favoritesTaken.current) return false;
      favoritesTaken.current = state.favoritesRequest;
      return true;
    },
    openPack: state.openPack,
    setOpenPack: (id) => dispatch({ type: 'openPack', id }),
    newCharmIds: seen.newCharmIds,
    markSeen: seen.markSeen,
  };

  return (
    <FrameContext.Provider value={services}>
      <div class="app">
        <Sidebar
          page={state.page}
          isOn={flagOn}
          badges={{ gallery: seen.newCharmIds.length, create: seen.newPromptIds.length }}
          rotation={data.rotation}
          version={version}
          updateCard={
            <UpdateCard charmCount={data.charms?.length ?? 0} onError={(text) => notify('error', text)} />
          }
          onGoTo={goTo}
          onOpenSettings={() => goTo(state.lastSettingsPage)}
          onToggleTimer={toggleTimer}
        />
        <main class="content">
          {state.page === 'about' ? (
            <AboutPage
              hasNotes={(shown) => notesFor(shown, currentLanguage(), flagOn).length > 0}
              onWhatsNew={(shown) => setAboutWhatsNew(shown)}
            />
          ) : (
            <PageBody page={state.page} goTo={goTo} />
          )}
          <NoticeBar notice={state.notice} onClose={dismiss} />
        </main>
        {state.whatsNew ? (
          <WhatsNewDialog
            version={state.whatsNew}
            notes={notesFor(state.whatsNew, currentLanguage(), flagOn)}
            onClose={closeWhatsNew}
          />
        ) : aboutWhatsNew ? (
          // Opened from the about page: reading the notes again marks nothing.
          <WhatsNewDialog
            version={aboutWhatsNew}
            notes={notesFor(aboutWhatsNew, currentLanguage(), flagOn)}
            onClose={() => setAboutWhatsNew(null)}
          />
        ) : null}
      </div>
    </FrameContext.Provider>
  );
}

// The seen-charms and seen-prompts records that the navigation counts come from.
function useSeenRecords(data: WindowData, page: Page) {
  const charms = useRef<SeenCharms | null>(null);
  if (charms.current === null) charms.current = new SeenCharms(browserStore());
  const [version, setVersion] = useState(0);
  const [promptRecord, setPromptRecord] = useState<string[]>(() => readIds(browserStore(), SEEN_PROMPTS_KEY) ?? []);

  useEffect(() => {
    if (data.charms === null) return;
    charms.current!.loaded(data.charms);
    setVersion((v) => v + 1);
  }, [data.charms]);

  const newCharmIds = useMemo(() => charms.current!.newIds(data.charms), [data.charms, version]);
  const markSeen = useCallback(
    (ids?: readonly string[]) => {
      charms.current!.mark(data.charms, ids);
      setVersion((v) => v + 1);
    },
    [data.charms],
  );

  const newPrompts = useMemo(() => newPromptIds(data.prompts, promptRecord), [data.prompts, promptRecord]);
  useEffect(() => {
    if (page !== 'create' || newPrompts.length === 0) return;
    const next = seenPromptsAfter(promptRecord, newPrompts);
    writeIds(browserStore(), SEEN_PROMPTS_KEY, next);
    setPromptRecord(next);
  }, [page, newPrompts]);

  return { newCharmIds, markSeen, newPromptIds: newPrompts };
}

function PageBody(props: { page: Page; goTo: (page: Page) => void }) {
  const { page, goTo } = props;
  if (page === 'gallery') return <GalleryPage />;
  if (page === 'packs') return <PacksPage />;
  if (page === 'timer') return <TimerPage />;
  if (page === 'fun') return <FunPage />;
  if (page === 'scoreboard') return <ScoreboardPage />;
  if (page === 'buddy') return <BuddyPage />;
  if (page === 'greetings') return <GreetingsPage />;
  if (page === 'create') return <CreatePage />;
  if (isSettingsPage(page)) {
    // A fresh view per tab, so each tab loads the settings again.
    return (
      <SettingsView key={page} page={page} onNavigate={goTo} onOpenGallery={() => goTo('gallery')} />
    );
  }
  // The other pages arrive with their own features.
  return <section class={`page page--${page}`} data-page={page} />;
}
