// The main window's state and every way it changes, kept free of the DOM so
// the rules can be checked on their own.
import { isNavPage, isSettingsPage, type Page, routeFor, type SettingsPage } from './pages';

export type NoticeTone = 'info' | 'error';

export interface Notice {
  id: number;
  tone: NoticeTone;
  text: string;
}

export interface FrameState {
  page: Page;
  lastSettingsPage: SettingsPage;
  // Counters rather than flags, so that a second identical request is seen.
  buddyAddRequest: number;
  favoritesRequest: number;
  openPack: string | null;
  notice: Notice | null;
  whatsNew: string | null;
}

export type FrameAction =
  | { type: 'goTo'; page: Page }
  | { type: 'navigate'; payload: unknown }
  | { type: 'flagsKnown'; isOn: (key: string) => boolean }
  | { type: 'openPack'; id: string | null }
  | { type: 'notify'; tone: NoticeTone; text: string; id?: number }
  | { type: 'closeNotice'; id: number }
  | { type: 'openWhatsNew'; version: string }
  | { type: 'closeWhatsNew' };

export function initialFrameState(pageParam: string | null): FrameState {
  const route = routeFor(pageParam);
  const page = route?.page ?? 'gallery';
  return {
    page,
    lastSettingsPage: isSettingsPage(page) ? page : 'appearance',
    buddyAddRequest: route?.request === 'buddyAdd' ? 1 : 0,
    favoritesRequest: route?.request === 'favorites' ? 1 : 0,
    openPack: null,
    notice: null,
    whatsNew: null,
  };
}

// A notice is about the page that raised it: it goes with the page.
function switchTo(state: FrameState, page: Page): FrameState {
  return {
    ...state,
    page,
    lastSettingsPage: isSettingsPage(page) ? page : state.lastSettingsPage,
    openPack: null,
    notice: page === state.page ? state.notice : null,
  };
}

let noticeIds = 0;
// The id of the next notice, for a page that may take it back.
export const nextNoticeId = (): number => ++noticeIds;

export function frameReducer(state: FrameState, action: FrameAction): FrameState {
  switch (action.type) {
    case 'goTo':
      return switchTo(state, action.page);
    case 'navigate': {
      const route = routeFor(action.payload);
      if (!route) return state;
      const next = switchTo(state, route.page);
      if (route.request === 'buddyAdd') next.buddyAddRequest = state.buddyAddRequest + 1;
      if (route.request === 'favorites') next.favoritesRequest = state.favoritesRequest + 1;
      return next;
    }
    case 'flagsKnown':
      if (isNavPage(state.page) && !action.isOn(state.page)) return switchTo(state, 'gallery');
      return state;
    case 'openPack':
      return { ...state, openPack: action.id };
    case 'notify':
      return { ...state, notice: { id: action.id ?? nextNoticeId(), tone: action.tone, text: action.text } };
    case 'closeNotice':
      return state.notice?.id === action.id ? { ...state, notice: null } : state;
    case 'openWhatsNew':
      return { ...state, whatsNew: action.version };
    case 'closeWhatsNew':
      return { ...state, whatsNew: null };
  }
}
