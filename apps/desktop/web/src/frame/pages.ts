// Which window a page address shows, and the main window's page names.

export type ViewName = 'saying' | 'buddy-walk' | 'countdown' | 'scoreboard' | 'quick-add' | 'main';

// The small windows, each with the class that the style sheet gives its page.
export const SMALL_VIEWS: Readonly<Record<Exclude<ViewName, 'main'>, string>> = {
  saying: 'saying-page',
  'buddy-walk': 'buddy-page',
  countdown: 'countdown-page',
  scoreboard: 'scoreboard-page',
  'quick-add': 'quick-page',
};

export function viewFor(page: string | null): ViewName {
  if (page !== null && Object.prototype.hasOwnProperty.call(SMALL_VIEWS, page)) {
    return page as ViewName;
  }
  return 'main';
}

export const NAV_PAGES = [
  { page: 'gallery', titleKey: 'nav.gallery' },
  { page: 'packs', titleKey: 'nav.packs' },
  { page: 'create', titleKey: 'nav.create' },
  { page: 'timer', titleKey: 'nav.timer' },
  { page: 'greetings', titleKey: 'nav.greetings' },
  { page: 'buddy', titleKey: 'nav.buddy' },
  { page: 'fun', titleKey: 'nav.fun' },
  { page: 'scoreboard', titleKey: 'nav.scoreboard' },
] as const;
export type NavPage = (typeof NAV_PAGES)[number]['page'];

export const SETTINGS_PAGES = ['appearance', 'behaviour', 'sound', 'shortcuts', 'privacy'] as const;
export type SettingsPage = (typeof SETTINGS_PAGES)[number];

export type Page = NavPage | SettingsPage | 'about';

export const SETTINGS_TITLE_KEYS: Readonly<Record<SettingsPage, string>> = {
  appearance: 'settings.appearance',
  behaviour: 'settings.behaviour',
  sound: 'settings.sound',
  shortcuts: 'settings.shortcuts',
  privacy: 'settings.privacy',
};

const KNOWN_PAGES: ReadonlySet<string> = new Set<string>([
  ...NAV_PAGES.map((entry) => entry.page),
  ...SETTINGS_PAGES,
  'about',
]);

export function isKnownPage(name: unknown): name is Page {
  return typeof name === 'string' && KNOWN_PAGES.has(name);
}

export function isNavPage(name: string): name is NavPage {
  return NAV_PAGES.some((entry) => entry.page === name);
}

export function isSettingsPage(name: string): name is SettingsPage {
  return (SETTINGS_PAGES as readonly string[]).includes(name);
}

// Where a page name leads, with the request it carries; null for a name
// that leads nowhere.
export interface Route {
  page: Page;
  request?: 'buddyAdd' | 'favorites';
}

export function routeFor(name: unknown): Route | null {
  if (name === 'buddy-add') return { page: 'buddy', request: 'buddyAdd' };
  if (name === 'favorites') return { page: 'gallery', request: 'favorites' };
  if (isKnownPage(name)) return { page: name };
  return null;
}
