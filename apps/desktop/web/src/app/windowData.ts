// The data that the main window loads once for all its pages and reloads on
// every "charms-changed".
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import {
  charmTimerStatus,
  listCharmPrompts,
  listCharms,
  listPacks,
  onCharmsChanged,
  shopRegion,
} from './commands';
import { readCharms, readPacks, readPrompts, readRotationStatus } from './replies';
import type { CharmEntry, PackEntry, PromptShelf, PromptStyle, RotationStatus } from './types';

export interface WindowData {
  charms: CharmEntry[] | null;
  error: string | null;
  packs: PackEntry[];
  region: { country: string };
  rotation: RotationStatus | null;
  prompts: PromptStyle[] | null;
  promptCategories: PromptShelf[];
}

export const EMPTY_WINDOW_DATA: WindowData = {
  charms: null,
  error: null,
  packs: [],
  region: { country: '' },
  rotation: null,
  prompts: null,
  promptCategories: [],
};

export function useWindowData(): { data: WindowData; reload: () => void } {
  const [data, setData] = useState<WindowData>(EMPTY_WINDOW_DATA);
  const alive = useRef(true);
  const update = (change: Partial<WindowData>) => {
    if (alive.current) setData((previous) => ({ ...previous, ...change }));
  };

  const reload = useCallback(() => {
    listCharms().then(
      (charms) =>
        update({
          // The emoji charm is chosen elsewhere, never from the gallery.
          charms: readCharms(charms).filter((entry) => entry.id !== 'emoji'),
          error: null,
        }),
      (error: string) => update({ error }),
    );
    listPacks().then(
      (packs) => update({ packs: readPacks(packs) }),
      () => update({ packs: [] }),
    );
    shopRegion().then(
      (region) => update({ region: { country: String(region?.country ?? '') } }),
      () => {},
    );
    charmTimerStatus().then(
      (rotation) => update({ rotation: readRotationStatus(rotation) }),
      () => update({ rotation: null }),
    );
    listCharmPrompts().then(
      (reply) => {
        const { prompts, categories } = readPrompts(reply);
        update({ prompts, promptCategories: categories });
      },
      () => update({ prompts: [] }),
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    reload();
    const unlisten = onCharmsChanged(reload);
    return () => {
      alive.current = false;
      unlisten();
    };
  }, [reload]);

  return { data, reload };
}
