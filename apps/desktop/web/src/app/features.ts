// The catalogue's feature switches as the views see them.
import { useEffect, useState } from 'preact/hooks';

import { getFeatures, onCharmsChanged } from './commands';

export interface Features {
  // Whether an answer (or a failure) has arrived.
  known: boolean;
  on: Readonly<Record<string, boolean>>;
}

export const UNKNOWN_FEATURES: Features = { known: false, on: {} };

// Nothing is offered before the first answer; afterwards a key the answer
// does not name is on, so a failed request leaves every page offered.
export function isOn(features: Features, key: string): boolean {
  if (!features.known) return false;
  const value = features.on[key];
  return value === undefined ? true : value === true;
}

export function featuresFromReply(reply: unknown): Features {
  const on = (reply as { on?: unknown } | null)?.on;
  if (on && typeof on === 'object' && !Array.isArray(on)) {
    return { known: true, on: on as Record<string, boolean> };
  }
  return { known: true, on: {} };
}

export function useFeatures(): Features {
  const [features, setFeatures] = useState<Features>(UNKNOWN_FEATURES);
  useEffect(() => {
    let alive = true;
    // A slow answer to an older request must not replace a newer one.
    let latest = 0;
    const load = () => {
      const request = ++latest;
      const settle = (next: Features) => {
        if (alive && request === latest) setFeatures(next);
      };
      getFeatures().then(featuresFromReply, () => ({ known: true, on: {} })).then(settle);
    };
    load();
    const unlisten = onCharmsChanged(load);
    return () => {
      alive = false;
      unlisten();
    };
  }, []);
  return features;
}
