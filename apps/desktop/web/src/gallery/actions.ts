// What a tile does: hang its charm, or mark it a favourite.
import { useState } from 'preact/hooks';

import { hangCharm, toggleFavorite } from '../app/commands';
import type { CharmEntry } from '../app/types';
import { useFrame } from '../frame/context';
import { t } from '../i18n/i18n';
import { MAX_FAVORITES } from './logic';

export interface TileActions {
  // The charm hung last from this view, for its swing.
  justHung: string | null;
  hang: (charm: CharmEntry) => void;
  toggleFavorite: (charm: CharmEntry) => void;
}

export function useTileActions(options: { marksSeen: boolean }): TileActions {
  const frame = useFrame();
  const [justHung, setJustHung] = useState<string | null>(null);

  const hang = (charm: CharmEntry) => {
    hangCharm(charm.id).then(
      () => {
        setJustHung(charm.id);
        if (options.marksSeen && frame.newCharmIds.includes(charm.id)) frame.markSeen([charm.id]);
        frame.reloadData();
      },
      (error: string) => frame.notify('error', t('gallery.hangFailed', { name: charm.name, error })),
    );
  };

  const favorite = (charm: CharmEntry) => {
    const adding = !charm.favorite;
    toggleFavorite(charm.id).then(
      () => {
        if (adding) frame.notify('info', t('gallery.favoriteAdded', { name: charm.name }));
        frame.reloadData();
      },
      (error: string) =>
        frame.notify(
          'error',
          error === 'full' ? t('gallery.favoritesFull', { max: String(MAX_FAVORITES), name: charm.name }) : error,
        ),
    );
  };

  return { justHung, hang, toggleFavorite: favorite };
}
