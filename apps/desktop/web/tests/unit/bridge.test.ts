import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';

import { invoke, listen } from '../../src/app/bridge';
import { previewAppearance, updateSettings } from '../../src/app/commands';
import type { Preferences } from '../../src/app/types';

const host = globalThis as unknown as { window?: { __SWAYLET__?: unknown } };

function useBridge(bridge: unknown) {
  host.window = { __SWAYLET__: bridge };
}

afterEach(() => {
  delete host.window;
});

describe('bridge wrapper', () => {
  test('commands go out by name with their argument objects', async () => {
    const sent: unknown[] = [];
    useBridge({
      invoke: (cmd: string, args?: unknown) => {
        sent.push([cmd, args]);
        return Promise.resolve(null);
      },
    });
    await previewAppearance(2, 0.5, 1);
    await updateSettings({ breeze: 1 } as Preferences);
    assert.deepEqual(sent, [
      ['preview_appearance', { sizeScale: 2, cordScale: 0.5, opacity: 1 }],
      ['update_settings', { preferences: { breeze: 1 } }],
    ]);
  });

  test('every failure reaches the views as a text', async () => {
    const cases: [string, unknown, string][] = [
      ['rejected text', { invoke: () => Promise.reject('full') }, 'full'],
      ['rejected error', { invoke: () => Promise.reject(new Error('gone')) }, 'gone'],
      ['thrown at once', { invoke: () => { throw new Error('no handler'); } }, 'no handler'],
      ['rejected object', { invoke: () => Promise.reject({ code: 3 }) }, '{"code":3}'],
      ['no bridge', undefined, 'Swaylet is not connected to this window.'],
    ];
    for (const [name, bridge, text] of cases) {
      useBridge(bridge);
      await assert.rejects(invoke('get_settings'), (error) => error === text, name);
    }
  });

  test('listening without a bridge, or with one that throws, gives a harmless unlisten', () => {
    useBridge(undefined);
    assert.doesNotThrow(listen('navigate', () => {}));
    useBridge({ listen: () => { throw new Error('closed'); } });
    assert.doesNotThrow(listen('navigate', () => {}));
  });
});
