import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { featuresFromReply, isOn, UNKNOWN_FEATURES } from '../../src/app/features';
import { type FrameAction, frameReducer, type FrameState, initialFrameState } from '../../src/frame/frameState';
import { viewFor } from '../../src/frame/pages';
import { notesFor, type ReleaseNotes } from '../../src/frame/releaseNotes';

describe('view switch', () => {
  const cases: [string | null, string][] = [
    ['saying', 'saying'],
    ['buddy-walk', 'buddy-walk'],
    ['countdown', 'countdown'],
    ['scoreboard', 'scoreboard'],
    ['quick-add', 'quick-add'],
    ['gallery', 'main'],
    ['Saying', 'main'],
    ['toString', 'main'],
    ['', 'main'],
    [null, 'main'],
  ];
  for (const [page, view] of cases) {
    test(`page ${JSON.stringify(page)} shows ${view}`, () => assert.equal(viewFor(page), view));
  }
});

describe('main window initial page', () => {
  const cases: [string | null, string, number, number][] = [
    // page parameter, page shown, add-reminder requests, favourites requests
    ['settings', 'gallery', 0, 0],
    [null, 'gallery', 0, 0],
    ['unknown', 'gallery', 0, 0],
    ['buddy-add', 'buddy', 1, 0],
    ['favorites', 'gallery', 0, 1],
    ['fun', 'fun', 0, 0],
    ['shortcuts', 'shortcuts', 0, 0],
    ['about', 'about', 0, 0],
  ];
  for (const [param, page, buddyAdd, favorites] of cases) {
    test(`${JSON.stringify(param)} opens ${page}`, () => {
      const state = initialFrameState(param);
      assert.equal(state.page, page);
      assert.equal(state.buddyAddRequest, buddyAdd);
      assert.equal(state.favoritesRequest, favorites);
    });
  }

  test('a settings page at start is the one the settings button reopens', () => {
    assert.equal(initialFrameState('sound').lastSettingsPage, 'sound');
    assert.equal(initialFrameState('gallery').lastSettingsPage, 'appearance');
  });
});

describe('navigate event', () => {
  const navigate = (state: FrameState, payload: unknown) =>
    frameReducer(state, { type: 'navigate', payload });

  test('favorites twice in a row makes two favourites requests', () => {
    let state = initialFrameState('timer');
    state = navigate(state, 'favorites');
    assert.equal(state.page, 'gallery');
    assert.equal(state.favoritesRequest, 1);
    state = navigate(state, 'favorites');
    assert.equal(state.favoritesRequest, 2);
  });

  test('buddy-add again while on the buddy page makes a new add request', () => {
    let state = initialFrameState('buddy-add');
    state = navigate(state, 'buddy-add');
    assert.equal(state.page, 'buddy');
    assert.equal(state.buddyAddRequest, 2);
  });

  test('names outside the list and payloads that are not texts are ignored', () => {
    const state = initialFrameState('packs');
    for (const payload of ['settings', 'Gallery', '', null, 42, { page: 'fun' }]) {
      assert.equal(navigate(state, payload), state, JSON.stringify(payload));
    }
  });

  test('a known page switches to it, closes an open pack and remembers a settings tab', () => {
    let state = frameReducer(initialFrameState('packs'), { type: 'openPack', id: 'diwali' });
    state = navigate(state, 'privacy');
    assert.equal(state.page, 'privacy');
    assert.equal(state.openPack, null);
    state = navigate(state, 'about');
    assert.equal(state.lastSettingsPage, 'privacy');
  });
});

describe('feature flags and the current page', () => {
  const known = (on: Record<string, boolean>) => featuresFromReply({ on });

  test('a window opened at fun moves to the gallery once the flags say fun is off', () => {
    const features = known({ fun: false, create: true });
    const state = frameReducer(initialFrameState('fun'), {
      type: 'flagsKnown',
      isOn: (key) => isOn(features, key),
    });
    assert.equal(state.page, 'gallery');
  });

  test('pages that are no feature keys, and settings pages, stay', () => {
    const features = known({ fun: false });
    for (const page of ['packs', 'appearance', 'about', 'create']) {
      const state = initialFrameState(page);
      assert.equal(
        frameReducer(state, { type: 'flagsKnown', isOn: (key) => isOn(features, key) }).page,
        page,
      );
    }
  });

  test('nothing is on before the first answer; after a failure everything is', () => {
    assert.equal(isOn(UNKNOWN_FEATURES, 'gallery'), false);
    const failed = featuresFromReply(undefined);
    assert.equal(isOn(failed, 'gallery'), true);
    assert.equal(isOn(failed, 'fun'), true);
    const answered = known({ fun: false, create: true });
    assert.equal(isOn(answered, 'fun'), false);
    assert.equal(isOn(answered, 'packs'), true);
  });
});

describe('notices', () => {
  test('closing an older notice leaves a newer one open', () => {
    let state = frameReducer(initialFrameState(null), { type: 'notify', tone: 'info', text: 'a' });
    const first = state.notice!.id;
    state = frameReducer(state, { type: 'notify', tone: 'error', text: 'b' });
    state = frameReducer(state, { type: 'closeNotice', id: first });
    assert.equal(state.notice?.text, 'b');
    state = frameReducer(state, { type: 'closeNotice', id: state.notice!.id });
    assert.equal(state.notice, null);
  });

  test('a notice goes with the page that raised it', () => {
    const cases: Array<[string, FrameAction, boolean]> = [
      ['another page', { type: 'goTo', page: 'timer' }, false],
      ['the same page again', { type: 'goTo', page: 'create' }, true],
      ['a link to another page', { type: 'navigate', payload: 'buddy-add' }, false],
      ['a pack opened on the page', { type: 'openPack', id: 'diwali' }, true],
    ];
    for (const [name, action, stays] of cases) {
      let state = frameReducer(initialFrameState('create'), { type: 'notify', tone: 'error', text: 'not a picture' });
      state = frameReducer(state, action);
      assert.equal(state.notice !== null, stays, name);
    }
  });
});

describe("What's new notes", () => {
  const notes: ReleaseNotes[] = [
    {
      version: '0.1.9',
      features: ['buddy.own', null, undefined as unknown as null],
      notes: { en: ['own reminders', 'always', 'also always'], ta: [] },
    },
  ];

  test('a note tagged with a feature that is off is left out', () => {
    assert.deepEqual(notesFor('0.1.9', 'en', () => false, notes), ['always', 'also always']);
    assert.equal(notesFor('0.1.9', 'en', () => true, notes).length, 3);
  });

  test('an empty translation falls back to English; an unknown version has none', () => {
    assert.equal(notesFor('0.1.9', 'ta', () => true, notes).length, 3);
    assert.deepEqual(notesFor('0.1.8', 'en', () => true, notes), []);
  });
});
