// Every command and event of the application, wrapped once and named after
// its purpose. Views call these and nothing else of the bridge.
import { invoke, listen } from './bridge';
import type { AboutInfo, FeaturesReply, Preferences, RotationRequest, SettingsSnapshot } from './types';

type Unlisten = () => void;

// Settings
export const getSettings = () => invoke<SettingsSnapshot>('get_settings');
export const updateSettings = (preferences: Preferences) =>
  invoke<SettingsSnapshot>('update_settings', { preferences });
export const resetSettings = () => invoke<SettingsSnapshot>('reset_settings');
export const previewAppearance = (sizeScale: number, cordScale: number, opacity: number) =>
  invoke<null>('preview_appearance', { sizeScale, cordScale, opacity });
export const checkForUpdates = () => invoke<null>('check_for_updates');
export const installUpdate = () => invoke<null>('install_update');

// Language and region
export const getLanguage = () => invoke<unknown>('get_language');
export const shopRegion = () => invoke<{ country: string }>('shop_region');

// Feature flags
export const getFeatures = () => invoke<FeaturesReply>('features_get');

// Charms, packs and the gallery. Replies arrive unchecked: ./replies.ts reads
// them into the shapes the views use.
export const listCharms = () => invoke<unknown>('list_charms');
export const listPacks = () => invoke<unknown>('list_packs');
export const listEmoji = () => invoke<unknown>('list_emoji');
export const hangCharm = (id: string) => invoke<null>('select_charm', { id });
export const hangEmoji = (character: string) => invoke<null>('select_emoji', { character });
export const setCharmSize = (key: string) => invoke<null>('set_size', { key });
export const toggleFavorite = (id: string) => invoke<unknown>('toggle_favorite', { id });
export const checkForNewCharms = () => invoke<unknown>('check_for_new_charms');
export const openGallery = () => invoke<null>('open_gallery');
export const galleryBanners = () => invoke<unknown>('gallery_banners');
export const hideBanner = (id: string) => invoke<null>('hide_banner', { id });
export const newsItems = () => invoke<unknown>('news_items');
export const markNewsRead = (ids: string[]) => invoke<null>('mark_news_read', { ids });
export const deleteOwnCharm = (id: string) => invoke<null>('delete_own_charm', { id });

// About, versions and What's new
export const aboutInfo = () => invoke<AboutInfo>('about_info');
export const openAboutLink = (kind: string) => invoke<null>('open_about_link', { kind });
export const newVersion = () => invoke<{ version: string; note: string | null } | null>('new_version');
export const openUpdatePage = () => invoke<null>('open_update_page');
export const whatsNewPending = () => invoke<string | null>('whats_new_pending');
export const markWhatsNewSeen = () => invoke<null>('whats_new_seen');

// Charm timer
export const charmTimerStatus = () => invoke<unknown>('rotation_status');
export const startCharmTimer = (request: RotationRequest) => invoke<unknown>('rotation_start', { request });
export const stopCharmTimer = () => invoke<unknown>('rotation_stop');
export const nextTimerCharm = () => invoke<unknown>('rotation_next');
export const pauseCharmTimer = (paused: boolean) => invoke<unknown>('rotation_pause', { paused });

// Sayings, clock and fun
export const showFunText = (text: string, note: string) => invoke<null>('fun_show', { text, note });
export const clockAction = (action: string) => invoke<unknown>('clock_action', { action });
export const currentSaying = () => invoke<unknown>('current_saying');
export const closeSaying = () => invoke<unknown>('saying_close');
export const setSayingSize = (width: number, height: number) =>
  invoke<unknown>('saying_size', { width, height });
export const makeSayingCharm = (template: string, text: string, png: string) =>
  invoke<unknown>('make_saying_charm', { template, text, png });
export const listSayingTemplates = () => invoke<unknown>('list_saying_templates');

// Desk buddy and quick add
export const getBuddy = () => invoke<unknown>('buddy_get');
export const saveBuddy = (settings: Record<string, unknown>) =>
  invoke<unknown>('buddy_save', { settings });
export const callBuddy = () => invoke<unknown>('buddy_call');
export const currentBuddyVisit = () => invoke<unknown>('buddy_current');
export const tapBuddy = () => invoke<unknown>('buddy_tap');
export const answerBuddy = (serial: number, answer: string) =>
  invoke<unknown>('buddy_answer', { serial, answer });
export const buddyLeave = (serial: number) => invoke<unknown>('buddy_leave', { serial });
export const quickAddSave = (own: Record<string, unknown>) => invoke<unknown>('quick_add_save', { own });
export const quickAddMore = () => invoke<unknown>('quick_add_more');
export const quickAddClose = () => invoke<unknown>('quick_add_close');

// The floating windows tell the boxes that hold their content
// (contentBoxes.ts); the window covers and catches only those.
export const setContentBoxes = (boxes: unknown[]) => invoke<unknown>('plugin:window|set_content_boxes', { boxes });

// The calling window itself (granted to the quick-add box alone): hiding it,
// and its inner size in logical points.
export const hideOwnWindow = () => invoke<unknown>('plugin:window|hide');
export const setOwnWindowSize = (width: number, height: number) =>
  invoke<unknown>('plugin:window|set_size', { width, height });

// Greetings and countdown
export const getGreetings = () => invoke<unknown>('greetings_get');
export const saveGreetings = (greetings: Record<string, unknown>) =>
  invoke<unknown>('greetings_save', { greetings });
export const greetNow = () => invoke<unknown>('greeting_now');
export const festivalNow = () => invoke<unknown>('festival_now');
export const currentCountdown = () => invoke<unknown>('current_countdown');

// Scoreboard
export const getScoreboard = () => invoke<unknown>('scoreboard_get');
export const saveScoreboard = (settings: Record<string, unknown>) =>
  invoke<unknown>('scoreboard_save', { settings });
export const currentScoreboard = () => invoke<unknown>('scoreboard_current');
export const setScoreboardSize = (width: number, height: number) =>
  invoke<unknown>('scoreboard_size', { width, height });

// Photo charms and sharing
export const listCharmPrompts = () => invoke<unknown>('list_charm_prompts');
export const charmPromptImage = (id: string, which: string) =>
  invoke<unknown>('charm_prompt_image', { id, which });
export const openAiSite = (site: string) => invoke<unknown>('open_ai_site', { site });
export const makePhotoCharm = (png: string, options: Record<string, unknown>) =>
  invoke<unknown>('make_photo_charm', { png, options });
export const updatePhotoCharm = (id: string, options: Record<string, unknown>) =>
  invoke<unknown>('update_photo_charm', { id, options });
export const photoCharmOptions = (id: string) => invoke<unknown>('photo_charm_options', { id });
export const previewSound = (file: string) => invoke<unknown>('sound_preview', { file });
export const saveShareImage = (name: string, kind: string, png: string) =>
  invoke<unknown>('save_share_image', { name, kind, png });
export const saveShareCard = (png: string) => invoke<unknown>('save_share_card', { png });

// Events
export const onCharmsChanged = (handler: () => void): Unlisten =>
  listen('charms-changed', () => handler());
export const onLanguageChanged = (handler: () => void): Unlisten =>
  listen('language-changed', () => handler());
export const onNavigate = (handler: (page: unknown) => void): Unlisten =>
  listen('navigate', handler);
export const onBuddyChanged = (handler: (payload: unknown) => void): Unlisten =>
  listen('buddy-changed', handler);
export const onBuddyVisit = (handler: (payload: unknown) => void): Unlisten =>
  listen('buddy-visit', handler);
export const onBuddyArrived = (handler: (payload: unknown) => void): Unlisten =>
  listen('buddy-arrived', handler);
export const onQuickAddOpen = (handler: (payload: unknown) => void): Unlisten =>
  listen('quick-add-open', handler);
export const onWindowBlur = (handler: () => void): Unlisten => listen('window-blur', () => handler());
export const onSaying = (handler: (payload: unknown) => void): Unlisten =>
  listen('saying', handler);
export const onCountdown = (handler: (payload: unknown) => void): Unlisten =>
  listen('countdown', handler);
export const onScoreboard = (handler: (payload: unknown) => void): Unlisten =>
  listen('scoreboard', handler);
