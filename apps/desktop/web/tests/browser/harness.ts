// Runs the built bundle in Debian's chromium with a scripted bridge in place
// of the shell's. Pages are served from the bundle folder by request
// interception, so no server or network is involved.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { extname, join, normalize, resolve } from 'node:path';

import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';

const webDir = resolve(process.env.SWAYLET_WEB_DIR ?? process.cwd());
export const distDir = resolve(process.env.SWAYLET_WEB_DIST ?? join(webDir, 'dist'));
export const screenshotDir = resolve(process.env.SWAYLET_SCREENSHOT_DIR ?? join(distDir, '..', 'screenshots'));

const requireFromWeb = createRequire(join(webDir, 'package.json'));
const { chromium } = requireFromWeb('playwright-core') as typeof import('playwright-core');

export const ORIGIN = 'http://swaylet.test';
const MEDIA_TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
};

// `extraArgs` go to chromium after the usual ones.
export function launchBrowser(extraArgs: string[] = []): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.SWAYLET_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      ...extraArgs,
    ],
  });
}

// What the scripted application answers. Every field is optional.
export interface Script {
  settings?: Record<string, unknown>;
  systemReducedMotion?: boolean;
  features?: Record<string, boolean>;
  // The charm timer's status; fields left out take the values of
  // TIMER_DEFAULTS. "rotation_start" replaces it as the application would.
  rotation?: TimerFixture | null;
  version?: string;
  whatsNewPending?: string | null;
  newVersion?: { version: string; note: string | null } | null;
  aboutLinks?: [string, string][];
  // The gallery's catalogue; the bridge keeps the hanging charm, the
  // favourites, closed banners and read news as the application would.
  catalogue?: Catalogue;
  // Local storage of the page as the first load finds it.
  storage?: Record<string, string>;
  // Command name → error text it rejects with.
  failures?: Record<string, string>;
  // Command name → milliseconds before it answers.
  delays?: Record<string, number>;
  // Commands that answer only once the test lets them (Opened.release), so
  // that what a page shows while one runs can be seen however slow the
  // machine is.
  held?: string[];
  // Commands that read what they answer as they are called and give it after
  // their delay, as a slow command that copied the state first does.
  readFirst?: string[];
  // Keeps the calls across a reload of the page, for earlierCalls().
  keepCalls?: boolean;
  // What "get_language" answers ("en" when not given).
  language?: string;
  // What "current_saying" answers (null when not given).
  saying?: unknown;
  // What "buddy_current" answers (null when not given), the reply line of
  // "buddy_answer" by answer ("" when not listed) and of "buddy_tap".
  buddyVisit?: unknown;
  buddyReplies?: Record<string, string>;
  buddyTap?: string;
  // What "scoreboard_get" answers; "scoreboard_save" keeps the settings it
  // is sent in it, as the application stores them.
  scoreboard?: Record<string, unknown>;
  // What "scoreboard_current" answers (null when not given).
  scoreboardCurrent?: unknown;
  // What "buddy_get" answers; "buddy_save" keeps the settings it is sent in
  // it, and "quick_add_save" appends its reminder to them.
  buddy?: Record<string, unknown>;
  // What "greetings_get" answers; "greetings_save" keeps the record it is
  // sent in it, as the application stores it.
  greetings?: Record<string, unknown>;
  // What "current_countdown" answers (null when not given).
  countdown?: unknown;
  // What "save_share_image" answers: the folder ("/home/asha/Pictures/Swaylet"
  // when not given).
  shareFolder?: string;
}

export interface FixtureCharm {
  id: string;
  name: string;
  description?: string;
  story?: string;
  origin?: string;
  category?: string;
  categoryName?: string;
  categoryOrder?: number;
  image?: string;
  country?: string | null;
}

export interface FixturePack {
  id: string;
  name: string;
  description?: string;
  charms: string[];
  endsAt?: number | null;
  seasonal?: boolean;
  free?: boolean;
  canRotate?: boolean;
  times?: { charm: string; at: string }[];
}

export interface TimerFixture {
  source?: string;
  pack?: string;
  packName?: string;
  times?: { charm: string; at: string }[];
  members?: number;
  every?: string;
  shuffle?: boolean;
  paused: boolean;
  nextChange?: number | null;
}

export const TIMER_DEFAULTS = {
  source: 'favorites',
  pack: '',
  packName: 'My favourites',
  times: [] as { charm: string; at: string }[],
  members: 2,
  every: '1h',
  shuffle: false,
  paused: false,
  nextChange: null as number | null,
};

export interface Catalogue {
  charms: FixtureCharm[];
  packs?: FixturePack[];
  selected?: string | null;
  favorites?: string[];
  country?: string;
  banners?: Record<string, unknown>[];
  news?: Record<string, unknown>[];
  prompts?: FixtureStyle[];
  // The shelves "list_charm_prompts" names beside the styles.
  shelves?: { id: string; name: string }[];
  // Sample pictures by style id and side ("id/before", "id/after"), and how
  // many times a side's request fails before it is answered.
  samples?: Record<string, string>;
  sampleFailures?: Record<string, number>;
  // What "photo_charm_options" answers by charm id (the charm's name with the
  // first choices and no cord point when not given).
  photoOptions?: Record<string, Record<string, unknown>>;
  // What "check_for_new_charms" finds: charms it adds to the list (their
  // names are its answer, unless newCharms says otherwise), names of new
  // charms, and prompt styles that appear after it.
  arriving?: FixtureCharm[];
  newCharms?: string[];
  newPrompts?: FixtureStyle[];
}

// A style of "list_charm_prompts"; the bridge answers every field.
export interface FixtureStyle {
  id: string;
  title: string;
  prompt?: string;
  hasBefore?: boolean;
  hasAfter?: boolean;
  effect?: string;
  sound?: string;
  category?: string | null;
  isNew?: boolean;
  addedAt?: number;
}

export interface Call {
  cmd: string;
  args: Record<string, unknown> | undefined;
  at: number;
  // When its answer (or refusal) was given.
  answered?: number;
}

export const DEFAULT_PREFERENCES = {
  breeze: 1,
  mouseAir: true,
  motion: 'system',
  muted: false,
  volume: 0.8,
  shortcuts: {
    toggleCharm: 'CommandOrControl+Alt+H',
    performRitual: 'CommandOrControl+Alt+R',
    nextCharm: 'CommandOrControl+Alt+Right',
    previousCharm: 'CommandOrControl+Alt+Left',
    addReminder: 'CommandOrControl+Alt+B',
    clockAlarm: 'CommandOrControl+Alt+T',
  },
  launchAtLogin: true,
  autoUpdate: true,
  newCharmAlerts: true,
  shareInstallInfo: true,
  language: 'system',
  sizeScale: 1.4,
  cordScale: 0.5,
  opacity: 1,
  alwaysOnTop: true,
  hideInFullScreen: true,
  hideFromCapture: true,
  stepAside: true,
  stepAsideTipShown: false,
  bannerCloses: {},
  newsRead: [],
  newsNotified: [],
  newsNotifiedDay: 0,
  luckyDay: 0,
  clockChime: true,
  clockAlarmOn: false,
  clockAlarmAt: '07:00',
  clockTipShown: false,
};

// Installed into the page before its script runs; self-contained, since it is
// sent to the browser as text.
function installScriptedBridge(config: {
  script: Script;
  defaults: typeof DEFAULT_PREFERENCES;
  timerDefaults: typeof TIMER_DEFAULTS;
}): void {
  const script = config.script;
  // Seeded once per window, so a reload finds what the page itself stored.
  if (script.storage && sessionStorage.getItem('swaylet.test.seeded') === null) {
    sessionStorage.setItem('swaylet.test.seeded', '1');
    for (const [key, value] of Object.entries(script.storage)) localStorage.setItem(key, value);
  }
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const calls: Call[] = [];
  const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value));
  let preferences = { ...clone(config.defaults), ...clone(script.settings ?? {}) };
  let shortcutErrors: Record<string, string> = {};
  let rotation = script.rotation ? { ...clone(config.timerDefaults), ...clone(script.rotation) } : null;
  const catalogue = clone(script.catalogue ?? { charms: [] });
  let selected = catalogue.selected ?? null;
  let favorites = [...(catalogue.favorites ?? [])];
  let prompts = [...(catalogue.prompts ?? [])];
  const readNews = new Set<string>();
  let features = clone(script.features ?? {});
  let buddy: Record<string, unknown> = clone(script.buddy ?? {});
  const failures: Record<string, string> = clone(script.failures ?? {});
  const held = new Set(script.held ?? []);
  const waiting: { cmd: string; finish: () => void }[] = [];
  const delays: Record<string, number> = clone(script.delays ?? {});
  const CALL_LOG = 'swaylet.test.calls';
  if (script.keepCalls) {
    Object.assign(window, { __earlierCalls: JSON.parse(sessionStorage.getItem(CALL_LOG) ?? '[]') });
    sessionStorage.removeItem(CALL_LOG);
  }
  const scoreboard: Record<string, unknown> = clone(
    script.scoreboard ?? {
      settings: { matchId: null, design: 'classic', place: 'right' },
      matches: [],
      updatedAt: 0,
      error: null,
    },
  );
  const greetings: Record<string, unknown> = clone(script.greetings ?? {});
  const charmEntry = (charm: FixtureCharm) => ({
    id: charm.id,
    name: charm.name,
    description: charm.description ?? '',
    story: charm.story ?? '',
    origin: charm.origin ?? '',
    category: charm.category ?? '',
    categoryName: charm.categoryName ?? '',
    categoryOrder: charm.categoryOrder ?? 2147483647,
    selected: charm.id === selected,
    favorite: favorites.includes(charm.id),
    image: charm.image ?? '',
    country: charm.country ?? null,
  });
  const known = (id: unknown) => catalogue.charms.some((charm) => charm.id === id);
  const emitAll = (event: string) => {
    for (const handler of listeners.get(event) ?? []) handler(null);
  };
  const sizes = [
    { key: 'small', label: 'Small' },
    { key: 'medium', label: 'Medium' },
    { key: 'large', label: 'Large' },
    { key: 'extra-large', label: 'Extra large' },
  ];
  const snapshot = () => ({
    preferences: clone(preferences),
    size: 'medium',
    sizes,
    systemReducedMotion: script.systemReducedMotion ?? false,
    shortcutErrors: clone(shortcutErrors),
    version: script.version ?? '0.1.11',
    updateStatus: { state: 'notConfigured' },
    language: 'en',
    systemLanguage: 'en',
    languages: [['en', 'English']],
  });
  const apply = (next: typeof preferences) => {
    preferences = next;
    const seen = new Map<string, string[]>();
    for (const [action, accelerator] of Object.entries(next.shortcuts as Record<string, string>)) {
      const key = accelerator.trim().toLowerCase();
      if (!key) continue;
      seen.set(key, [...(seen.get(key) ?? []), action]);
    }
    shortcutErrors = {};
    for (const actions of seen.values()) {
      if (actions.length > 1) for (const action of actions) shortcutErrors[action] = 'duplicate';
    }
  };
  const answer = (cmd: string, args: Record<string, unknown> | undefined): unknown => {
    switch (cmd) {
      case 'get_language':
        return script.language ?? 'en';
      case 'current_saying':
        return script.saying ?? null;
      case 'buddy_current':
        return script.buddyVisit ?? null;
      case 'buddy_answer':
        return script.buddyReplies?.[args!.answer as string] ?? '';
      case 'buddy_tap':
        return script.buddyTap ?? 'Hi! 👋';
      case 'scoreboard_get':
        return clone(scoreboard);
      case 'scoreboard_save':
        scoreboard.settings = clone(args!.settings);
        return null;
      case 'scoreboard_current':
        return script.scoreboardCurrent ?? null;
      case 'buddy_get':
        return clone(buddy);
      case 'buddy_save':
        buddy.settings = clone(args!.settings);
        return null;
      case 'quick_add_save': {
        const settings = (buddy.settings ?? {}) as { own?: unknown[] };
        settings.own = [...(settings.own ?? []), clone(args!.own)];
        buddy.settings = settings;
        return null;
      }
      case 'greetings_get':
        return clone(greetings);
      case 'greetings_save':
        greetings.greetings = clone(args!.greetings);
        return null;
      case 'current_countdown':
        return script.countdown ?? null;
      case 'get_settings':
        return snapshot();
      case 'update_settings':
        apply({ ...clone(config.defaults), ...clone(args!.preferences as object) });
        return snapshot();
      case 'reset_settings':
        apply(clone(config.defaults));
        return snapshot();
      case 'features_get':
        return { on: clone(features) };
      case 'about_info':
        return {
          name: 'Swaylet',
          version: script.version ?? '0.1.11',
          publisher: 'quillmarsh',
          links: script.aboutLinks ?? [],
        };
      case 'new_version':
        return script.newVersion ?? null;
      case 'whats_new_pending':
        return script.whatsNewPending ?? null;
      case 'rotation_status':
        return rotation;
      case 'rotation_pause':
        if (rotation) rotation.paused = args!.paused as boolean;
        return null;
      case 'rotation_start': {
        const request = args!.request as { source: string; pack?: string; every: string; shuffle: boolean; times: { charm: string; at: string }[] };
        const pack = (catalogue.packs ?? []).find((entry) => entry.id === request.pack);
        const names: Record<string, string> = { favorites: 'My favourites', allMine: 'All my charms', photos: 'My photo charms' };
        rotation = {
          ...clone(config.timerDefaults),
          source: request.source,
          pack: request.source === 'pack' ? (request.pack ?? '') : '',
          packName: request.source === 'pack' ? (pack?.name ?? '') : (names[request.source] ?? ''),
          times: request.times.length > 0 || request.source !== 'pack' ? clone(request.times) : clone(pack?.times ?? []),
          every: request.every,
          shuffle: request.shuffle,
        };
        return null;
      }
      case 'rotation_stop':
        rotation = null;
        return null;
      case 'list_charms':
        return catalogue.charms.map(charmEntry);
      case 'list_packs':
        return (catalogue.packs ?? []).map((pack) => {
          const charms = catalogue.charms.map((charm) => charm.id).filter((id) => pack.charms.includes(id));
          return {
            id: pack.id,
            name: pack.name,
            description: pack.description ?? '',
            charms,
            totalCharms: charms.length,
            endsAt: pack.endsAt ?? null,
            seasonal: pack.seasonal ?? false,
            free: pack.free ?? false,
            canRotate: pack.canRotate ?? charms.length > 1,
            times: clone(pack.times ?? []),
          };
        });
      case 'shop_region':
        return { country: catalogue.country ?? 'IN' };
      case 'list_charm_prompts':
        return {
          categories: clone(catalogue.shelves ?? []),
          prompts: prompts.map((style) => ({
            id: style.id,
            title: style.title,
            prompt: style.prompt ?? '',
            hasBefore: style.hasBefore ?? false,
            hasAfter: style.hasAfter ?? false,
            effect: style.effect ?? 'hop',
            sound: style.sound ?? 'chime.wav',
            category: style.category ?? null,
            isNew: style.isNew ?? false,
            addedAt: style.addedAt ?? 0,
          })),
        };
      case 'charm_prompt_image': {
        const key = `${args!.id as string}/${args!.which as string}`;
        const failing = catalogue.sampleFailures?.[key] ?? 0;
        if (failing > 0) {
          catalogue.sampleFailures![key] = failing - 1;
          throw "Swaylet couldn't connect. Check your internet, or try another Wi-Fi.";
        }
        const sample = catalogue.samples?.[key];
        if (sample === undefined) throw 'No sample picture.';
        return sample;
      }
      case 'open_ai_site':
        if (args!.site !== 'chatgpt' && args!.site !== 'gemini') throw 'Unknown site.';
        return null;
      case 'make_photo_charm': {
        const options = args!.options as Record<string, unknown>;
        const id = `own-photo-${catalogue.charms.length + 1}`;
        catalogue.charms = [
          ...catalogue.charms,
          { id, name: options.name as string, category: 'photo', categoryName: 'My photo charms', image: args!.png as string },
        ];
        catalogue.photoOptions = { ...(catalogue.photoOptions ?? {}), [id]: clone(options) };
        selected = id;
        setTimeout(() => emitAll('charms-changed'), 0);
        return id;
      }
      case 'photo_charm_options': {
        const charm = catalogue.charms.find((entry) => entry.id === args!.id);
        if (!charm) throw "This photo charm isn't available any more.";
        return clone(
          catalogue.photoOptions?.[charm.id] ?? {
            name: charm.name,
            effect: 'hop',
            sound: 'chime.wav',
            size: 'medium',
            color: '#8C6A3F',
            attach: null,
          },
        );
      }
      case 'update_photo_charm': {
        const options = args!.options as Record<string, unknown>;
        const charm = catalogue.charms.find((entry) => entry.id === args!.id);
        if (!charm) throw "This photo charm isn't available any more.";
        charm.name = options.name as string;
        catalogue.photoOptions = { ...(catalogue.photoOptions ?? {}), [charm.id]: clone(options) };
        setTimeout(() => emitAll('charms-changed'), 0);
        return null;
      }
      case 'delete_own_charm': {
        const id = args!.id as string;
        if (!id.startsWith('own-')) throw 'Only your own charms can be deleted.';
        catalogue.charms = catalogue.charms.filter((entry) => entry.id !== id);
        if (selected === id) selected = 'lucky-star';
        setTimeout(() => emitAll('charms-changed'), 0);
        return null;
      }
      case 'sound_preview': {
        const sounds = ['chime.wav', 'temple-bell.wav', 'tiny-bell.wav', 'wood.wav', 'clink.wav'];
        if (!sounds.includes(args!.file as string)) throw 'Unknown sound.';
        const volume = preferences.muted ? 0 : Math.min(1, Math.max(0, (preferences.volume as number) * 0.5));
        return { url: 'data:audio/wav;base64,UklGRiQAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQAAAAA=', volume };
      }
      case 'select_charm':
        if (!known(args!.id)) throw 'unknown';
        selected = args!.id as string;
        setTimeout(() => emitAll('charms-changed'), 0);
        return null;
      case 'toggle_favorite': {
        const id = args!.id as string;
        if (!known(id)) throw 'unknown';
        const at = favorites.indexOf(id);
        if (at >= 0) favorites.splice(at, 1);
        else if (favorites.filter(known).length >= 5) throw 'full';
        else favorites = [...favorites.filter(known), id];
        setTimeout(() => emitAll('charms-changed'), 0);
        return [...favorites];
      }
      case 'check_for_new_charms': {
        const arriving = catalogue.arriving ?? [];
        catalogue.charms = [...catalogue.charms, ...arriving];
        catalogue.arriving = [];
        prompts = [...prompts, ...(catalogue.newPrompts ?? [])];
        if (arriving.length > 0) setTimeout(() => emitAll('charms-changed'), 0);
        return { newCharms: catalogue.newCharms ?? arriving.map((charm) => charm.name) };
      }
      case 'gallery_banners':
        return catalogue.banners ?? [];
      case 'hide_banner':
        return null;
      case 'news_items':
        return (catalogue.news ?? []).map((item) => ({ ...item, read: item.read === true || readNews.has(item.id as string) }));
      case 'mark_news_read':
        for (const id of args!.ids as string[]) readNews.add(id);
        return null;
      case 'save_share_image':
        return script.shareFolder ?? '/home/asha/Pictures/Swaylet';
      default:
        return null;
    }
  };
  const bridge = {
    invoke(cmd: string, args?: Record<string, unknown>) {
      const call: Call = { cmd, args: args === undefined ? undefined : clone(args), at: performance.now() };
      calls.push(call);
      // Written at once: a call made as the page goes is kept too.
      if (script.keepCalls) {
        const log = JSON.parse(sessionStorage.getItem(CALL_LOG) ?? '[]') as unknown[];
        sessionStorage.setItem(CALL_LOG, JSON.stringify([...log, call]));
      }
      return new Promise((resolveCall, rejectCall) => {
        const respond = () => {
          const failure = failures[cmd];
          if (failure !== undefined) return () => rejectCall(failure);
          try {
            const value = answer(cmd, args);
            return () => resolveCall(value);
          } catch (error) {
            return () => rejectCall(error);
          }
        };
        const delay = delays[cmd];
        const early = script.readFirst?.includes(cmd) ? respond() : null;
        const finish = () => {
          const give = early ?? respond();
          call.answered = performance.now();
          give();
        };
        if (held.has(cmd)) waiting.push({ cmd, finish });
        else if (delay) setTimeout(finish, delay);
        else queueMicrotask(finish);
      });
    },
    listen(event: string, handler: (payload: unknown) => void) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    // A new catalogue's switches: views hear of them through "charms-changed".
    setFeatures(on: Record<string, boolean>) {
      features = clone(on);
      emitAll('charms-changed');
    },
    // What "buddy_get" answers from now on (the views are not told).
    setBuddy(reply: Record<string, unknown>) {
      buddy = clone(reply);
    },
    // Answers the held calls of a command, and its later calls at once.
    release(cmd: string) {
      held.delete(cmd);
      for (const call of waiting.filter((entry) => entry.cmd === cmd)) {
        waiting.splice(waiting.indexOf(call), 1);
        call.finish();
      }
    },
    // The charm timer as "rotation_status" answers it from now on (the views
    // are not told).
    setTimer(patch: Record<string, unknown>) {
      rotation = rotation ? { ...rotation, ...clone(patch) } : null;
    },
    // A command's delay from now on; null: it answers at once again.
    setDelay(cmd: string, ms: number | null) {
      if (ms === null) delete delays[cmd];
      else delays[cmd] = ms;
    },
    // A command's failure from now on; null: it answers again.
    setFailure(cmd: string, error: string | null) {
      if (error === null) delete failures[cmd];
      else failures[cmd] = error;
    },
  };
  Object.assign(window, { __SWAYLET__: bridge, __calls: calls });
}

// Moves a range input to each value in turn within one task, as a hand
// dragging it does, so the machine's load cannot space the steps apart.
export async function dragSlider(page: Page, name: string, values: number[], then?: string) {
  await page.evaluate(
    ([label, steps, clickAfter]) => {
      const labelId = [...document.querySelectorAll('.row__label')].find(
        (element) => element.textContent === label,
      )!.id;
      const slider = document.querySelector<HTMLInputElement>(`input[aria-labelledby="${labelId}"]`)!;
      for (const value of steps as number[]) {
        slider.value = String(value);
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      }
      if (clickAfter) {
        const other = [...document.querySelectorAll('.row__label')].find(
          (element) => element.textContent === clickAfter,
        )!.id;
        document.querySelector<HTMLButtonElement>(`[aria-labelledby="${other}"]`)!.click();
      }
    },
    [name, values, then ?? null] as const,
  );
}

// Clicks `target`, then presses `key` wherever the focus is in the next
// task, before the page can draw a frame: a hand's click and key in quick
// succession. Answers the focused element's name at the time of the key.
export function clickThenKey(target: Locator, key: string): Promise<string | null> {
  return target.evaluate(async (element, name) => {
    (element as HTMLElement).click();
    await new Promise((done) => setTimeout(done, 0));
    const focused = document.activeElement as HTMLElement | null;
    const label = focused?.getAttribute('aria-label') ?? focused?.textContent ?? null;
    (focused ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
    return label;
  }, key);
}

// Waits, while the page's clock runs, for its next frames and for what each
// set off: the views run their effects in a zero-delay timer after a frame.
// A clock paused with such a timer pending would never run it (the pause's
// jump fires the frame, and a timer made within a fired one falls after the
// pause), and a view whose first effects never ran shows nothing.
async function settle(page: Page) {
  // Two rounds: the effects' answers draw again, and that drawing's effects.
  for (let round = 0; round < 2; round++) {
    await page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));
  }
}

export interface Opened {
  context: BrowserContext;
  page: Page;
  // Stops the page's clock at `time`, or `ms` after the page's time, once the
  // page has settled (when the clock still runs; it stands still after that).
  pauseAt(time: number): Promise<void>;
  pauseIn(ms: number): Promise<void>;
  errors: Error[];
  calls(cmd?: string): Promise<Call[]>;
  // Resolves once `cmd` has been invoked at least `count` times.
  waitForCalls(cmd: string, count: number): Promise<Call[]>;
  emit(event: string, payload: unknown): Promise<void>;
  setFeatures(on: Record<string, boolean>): Promise<void>;
  setBuddy(reply: Record<string, unknown>): Promise<void>;
  setFailure(cmd: string, error: string | null): Promise<void>;
  // Lets a held command answer (Script.held).
  release(cmd: string): Promise<void>;
  setDelay(cmd: string, ms: number | null): Promise<void>;
  setTimer(patch: Record<string, unknown>): Promise<void>;
  // Resolves once `cmd` has been answered at least `count` times; the page
  // has taken those answers in by then.
  waitForAnswers(cmd: string, count: number): Promise<Call[]>;
  // With `keepCalls`: the calls the page made before it was last loaded.
  earlierCalls(cmd?: string): Promise<Call[]>;
  screenshot(name: string): Promise<string>;
}

// The content boxes a floating window's page reported last, once it has
// reported `count` times, rounded to whole pixels.
export interface ReportedBox {
  x: number;
  y: number;
  width: number;
  height: number;
  radii: number[];
}
export async function reportedBoxes(w: Opened, count = 1): Promise<ReportedBox[]> {
  const calls = await w.waitForCalls('plugin:window|set_content_boxes', count);
  const boxes = calls.at(-1)?.args?.boxes as ReportedBox[];
  return boxes.map((box) => ({
    x: Math.round(box.x),
    y: Math.round(box.y),
    width: Math.round(box.width),
    height: Math.round(box.height),
    radii: box.radii.map((r) => Math.round(r)),
  }));
}

// The boxes reported last once they equal `want` (a page reports again as
// its layout settles, fonts included), or after 10 s whatever they are.
export async function settledBoxes(w: Opened, want: ReportedBox[]): Promise<ReportedBox[]> {
  const deadline = Date.now() + 10_000;
  for (;;) {
    const boxes = await reportedBoxes(w);
    if (JSON.stringify(boxes) === JSON.stringify(want) || Date.now() > deadline) return boxes;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Where an element is drawn, in whole CSS pixels of the window.
export async function drawnBox(locator: Locator): Promise<{ x: number; y: number; width: number; height: number }> {
  const r = await locator.evaluate((e) => {
    const box = e.getBoundingClientRect();
    return { x: box.x, y: box.y, width: box.width, height: box.height };
  });
  return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };
}

// Where an element is laid out, whatever transforms turn or move it now,
// widened on every side by `by` (square corners).
export async function laidOutBox(locator: Locator, by = 0): Promise<ReportedBox> {
  const box = await locator.evaluate((e) => {
    let x = 0;
    let y = 0;
    for (let at = e as HTMLElement | null; at; at = at.offsetParent as HTMLElement | null) {
      x += at.offsetLeft;
      y += at.offsetTop;
    }
    return { x, y, width: (e as HTMLElement).offsetWidth, height: (e as HTMLElement).offsetHeight };
  });
  return { x: box.x - by, y: box.y - by, width: box.width + 2 * by, height: box.height + 2 * by, radii: [0, 0, 0, 0] };
}

export interface OpenOptions {
  // Installs a controllable clock before the page loads.
  clock?: boolean;
  // Where that clock starts (milliseconds since 1970); implies `clock`.
  time?: number;
  // The page's time zone, for local times; the machine's when not given.
  timezoneId?: string;
  // The window's inner size (1180 × 760 when not given).
  viewport?: { width: number; height: number };
  // Whether the page is told the system reduces motion (it is, when not given).
  reducedMotion?: boolean;
  // The screen's size in CSS pixels and the device pixel ratio (1 when not given).
  screen?: { width: number; height: number };
  deviceScaleFactor?: number;
  // A folder of its own to serve in place of the bundle (see buildFixture).
  dist?: string;
}

export async function openWindow(
  browser: Browser,
  pageParam: string | null,
  script: Script = {},
  options: OpenOptions = {},
): Promise<Opened> {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1180, height: 760 },
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
    ...(options.screen ? { screen: options.screen } : {}),
    colorScheme: 'light',
    reducedMotion: options.reducedMotion === false ? 'no-preference' : 'reduce',
    locale: 'en-GB',
    ...(options.timezoneId ? { timezoneId: options.timezoneId } : {}),
  });
  const served = options.dist ?? distDir;
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) return route.abort();
    const file = normalize(join(served, decodeURIComponent(url.pathname)));
    if (!file.startsWith(served)) return route.fulfill({ status: 404 });
    try {
      return route.fulfill({
        status: 200,
        body: readFileSync(file),
        contentType: MEDIA_TYPES[extname(file)] ?? 'application/octet-stream',
      });
    } catch {
      return route.fulfill({ status: 404 });
    }
  });
  if (options.clock || options.time !== undefined) {
    await context.clock.install(options.time === undefined ? undefined : { time: options.time });
  }
  await context.addInitScript(installScriptedBridge, {
    script,
    defaults: DEFAULT_PREFERENCES,
    timerDefaults: TIMER_DEFAULTS,
  });
  const page = await context.newPage();
  const errors: Error[] = [];
  page.on('pageerror', (error) => errors.push(error));
  const query = pageParam === null ? '' : `?page=${encodeURIComponent(pageParam)}`;
  await page.goto(`${ORIGIN}/index.html${query}`);
  let paused = false;
  return {
    context,
    page,
    errors,
    pauseAt: async (time: number) => {
      if (!paused) await settle(page);
      paused = true;
      await page.clock.pauseAt(time);
    },
    pauseIn: async (ms: number) => {
      if (!paused) await settle(page);
      paused = true;
      // The page's clock runs on while the pause is asked for: on a busy
      // machine it can pass the moment read a call earlier, so read it again
      // and give it more room each time.
      for (let attempt = 0; ; attempt++) {
        const now = await page.evaluate(() => Date.now());
        try {
          await page.clock.pauseAt(now + ms + attempt * 250);
          return;
        } catch (error) {
          if (attempt >= 8 || !String(error).includes('Cannot fast-forward to the past')) throw error;
        }
      }
    },
    calls: async (cmd?: string) => {
      const all = (await page.evaluate(() => (window as unknown as { __calls: Call[] }).__calls)) as Call[];
      return cmd ? all.filter((call) => call.cmd === cmd) : all;
    },
    waitForCalls: async (cmd: string, count: number) => {
      await page.waitForFunction(
        ([name, wanted]) =>
          (window as unknown as { __calls: Call[] }).__calls.filter((call) => call.cmd === name).length >=
          (wanted as number),
        [cmd, count] as const,
      );
      const all = (await page.evaluate(() => (window as unknown as { __calls: Call[] }).__calls)) as Call[];
      return all.filter((call) => call.cmd === cmd);
    },
    emit: (event, payload) =>
      page.evaluate(
        ([name, value]) =>
          (window as unknown as { __SWAYLET__: { emit(n: string, p: unknown): void } }).__SWAYLET__.emit(
            name as string,
            value,
          ),
        [event, payload] as const,
      ),
    setFeatures: (on) =>
      page.evaluate(
        (value) =>
          (window as unknown as { __SWAYLET__: { setFeatures(o: unknown): void } }).__SWAYLET__.setFeatures(value),
        on,
      ),
    setBuddy: (reply) =>
      page.evaluate(
        (value) =>
          (window as unknown as { __SWAYLET__: { setBuddy(o: unknown): void } }).__SWAYLET__.setBuddy(value),
        reply,
      ),
    setFailure: (cmd, error) =>
      page.evaluate(
        ([name, text]) =>
          (window as unknown as { __SWAYLET__: { setFailure(c: string, e: string | null): void } }).__SWAYLET__.setFailure(
            name as string,
            text,
          ),
        [cmd, error] as const,
      ),
    release: (cmd) =>
      page.evaluate(
        (name) => (window as unknown as { __SWAYLET__: { release(c: string): void } }).__SWAYLET__.release(name),
        cmd,
      ),
    setDelay: (cmd, ms) =>
      page.evaluate(
        ([name, value]) =>
          (window as unknown as { __SWAYLET__: { setDelay(c: string, m: number | null): void } }).__SWAYLET__.setDelay(
            name as string,
            value as number | null,
          ),
        [cmd, ms] as const,
      ),
    setTimer: (patch) =>
      page.evaluate(
        (value) =>
          (window as unknown as { __SWAYLET__: { setTimer(p: unknown): void } }).__SWAYLET__.setTimer(value),
        patch,
      ),
    waitForAnswers: async (cmd: string, count: number) => {
      await page.waitForFunction(
        ([name, wanted]) =>
          (window as unknown as { __calls: Call[] }).__calls.filter((call) => call.cmd === name && call.answered !== undefined)
            .length >= (wanted as number),
        [cmd, count] as const,
      );
      const all = (await page.evaluate(() => (window as unknown as { __calls: Call[] }).__calls)) as Call[];
      return all.filter((call) => call.cmd === cmd);
    },
    earlierCalls: async (cmd?: string) => {
      const all = (await page.evaluate(() => (window as unknown as { __earlierCalls?: Call[] }).__earlierCalls ?? [])) as Call[];
      return cmd ? all.filter((call) => call.cmd === cmd) : all;
    },
    screenshot: async (name: string) => {
      mkdirSync(screenshotDir, { recursive: true });
      const path = join(screenshotDir, `${name}.png`);
      await page.screenshot({ path });
      return path;
    },
  };
}

// Bundles a page of tests/browser/fixtures (an entry that mounts a view on
// its own, as no page of the window does yet) as the window's bundle is
// made, beside it, and answers the folder to pass as `dist`.
export function buildFixture(name: string): string {
  const outdir = resolve(distDir, '..', 'fixtures', name);
  const built = spawnSync(
    process.execPath,
    [join(webDir, 'scripts', 'build.mjs'), '--outdir', outdir, '--entry', join('tests', 'browser', 'fixtures', `${name}.tsx`)],
    { cwd: webDir, stdio: 'inherit' },
  );
  if (built.status !== 0) throw new Error(`[swaylet] the fixture page ${name} did not build`);
  return outdir;
}
