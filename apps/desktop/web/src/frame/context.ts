// What the main window offers its pages: the page switch, notices, the
// feature switches, the shared window data and the pending requests.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';

import type { WindowData } from '../app/windowData';
import type { NoticeTone } from './frameState';
import type { Page } from './pages';

export interface FrameServices {
  page: Page;
  goTo: (page: Page) => void;
  // Answers the notice's id, for taking it back once what it says is over.
  notify: (tone: NoticeTone, text: string) => number;
  dismiss: (id: number) => void;
  isOn: (key: string) => boolean;
  featuresKnown: boolean;
  data: WindowData;
  reloadData: () => void;
  // Grow with each request, so a page can act on a repeated one.
  favoritesRequest: number;
  buddyAddRequest: number;
  // True once for each favourites request, for the gallery that acts on it.
  takeFavoritesRequest: () => boolean;
  openPack: string | null;
  setOpenPack: (id: string | null) => void;
  // Charms not seen yet, in list order, and marking them seen (all when no ids are given).
  newCharmIds: readonly string[];
  markSeen: (ids?: readonly string[]) => void;
}

export const FrameContext = createContext<FrameServices | null>(null);

export function useFrame(): FrameServices {
  const services = useContext(FrameContext);
  if (!services) throw new Error('useFrame is only for pages of the main window');
  return services;
}
