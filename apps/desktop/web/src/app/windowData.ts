// The data that the main window loads once for all its pages and reloads on
// every "charms-changed".
import { useCallback, useEffect, useState } from 'preact/hooks';

import { useAnswers } from './answers';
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
  // Reloads overlap when events come close together: an older answer never
  // lands on a newer one.
  const answers = useAnswers();
  const take = <T>(kind: string, call: () => Promise<T>, apply: (value: T) => Partial<WindowData>, failed: (error: string) => Partial<WindowData> | null) => {
    const asked = answers.ask(kind);
    call().then(
      (value) => {
        if (asked.latest) setData((previous) => ({ ...previous, ...apply(value) }));
      },
      (error: string) => {
        const change = failed(error);
        if (asked.latest && change) setData((previous) => ({ ...previous, ...change }));
      },
    );
  };

  const reload = useCallback(() => {
    take(
      'charms',
      listCharms,
      // The emoji charm is chosen elsewhere, never from the gallery.
      (charms) => ({ charms: readCharms(charms).filter((entry) => entry.id !== 'emoji'), error: null }),
      (error) => ({ error }),
    );
    take('packs', listPacks, (packs) => ({ packs: readPacks(packs) }), () => ({ packs: [] }));
    take('region', shopRegion, (region) => ({ region: { country: String(region?.country ?? '') } }), () => null);
    take('rotation', charmTimerStatus, (rotation) => ({ rotation: readRotationStatus(rotation) }), () => ({ rotation: null }));
    take(
      'prompts',
      listCharmPrompts,
      (reply) => {
        const { prompts, categories } = readPrompts(reply);
        return { prompts, promptCategories: categories };
      },
      () => ({ prompts: [] }),
    );
  }, []);

  useEffect(() => {
    reload();
    return onCharmsChanged(reload);
  }, [reload]);

  return { data, reload };
}
