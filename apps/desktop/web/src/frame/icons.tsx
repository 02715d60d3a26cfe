// Line drawings for the side bar, drawn on a 24 × 24 grid in the current colour.
import type { ComponentChildren, JSX } from 'preact';

function Icon({ children }: { children: ComponentChildren }) {
  return (
    <svg
      class="icon"
      viewBox="0 0 24 24"
      width="18"
      height="18"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

export const ICONS: Readonly<Record<string, () => JSX.Element>> = {
  gallery: () => (
    <Icon>
      <rect x="3.5" y="3.5" width="7" height="7" rx="1.6" />
      <rect x="13.5" y="3.5" width="7" height="7" rx="1.6" />
      <rect x="3.5" y="13.5" width="7" height="7" rx="1.6" />
      <rect x="13.5" y="13.5" width="7" height="7" rx="1.6" />
    </Icon>
  ),
  packs: () => (
    <Icon>
      <path d="M3.5 8 12 3.5 20.5 8v8L12 20.5 3.5 16z" />
      <path d="M3.5 8 12 12.5 20.5 8M12 12.5v8" />
    </Icon>
  ),
  create: () => (
    <Icon>
      <path d="M12 3.5l1.9 4.6 4.6 1.9-4.6 1.9L12 16.5l-1.9-4.6L5.5 10l4.6-1.9z" />
      <path d="M18.5 15.5l.8 1.9 1.9.8-1.9.8-.8 1.9-.8-1.9-1.9-.8 1.9-.8z" />
    </Icon>
  ),
  timer: () => (
    <Icon>
      <circle cx="12" cy="13" r="7.5" />
      <path d="M12 9v4l2.6 2.2M9.5 2.8h5" />
    </Icon>
  ),
  greetings: () => (
    <Icon>
      <path d="M4 5.5h16v10.5H9.5L5 19.5V16H4z" />
      <path d="M12 13.2s-3-1.8-3-3.7a1.6 1.6 0 0 1 3-.8 1.6 1.6 0 0 1 3 .8c0 1.9-3 3.7-3 3.7z" />
    </Icon>
  ),
  buddy: () => (
    <Icon>
      <circle cx="12" cy="12" r="8.5" />
      <path d="M8.5 14.2a4.2 4.2 0 0 0 7 0" />
      <path d="M9.2 9.6h.01M14.8 9.6h.01" stroke-width="2.6" />
    </Icon>
  ),
  fun: () => (
    <Icon>
      <rect x="3.5" y="3.5" width="17" height="17" rx="4" />
      <path d="M8.3 8.3h.01M15.7 8.3h.01M12 12h.01M8.3 15.7h.01M15.7 15.7h.01" stroke-width="2.8" />
    </Icon>
  ),
  scoreboard: () => (
    <Icon>
      <path d="M7.5 4h9v4.5a4.5 4.5 0 0 1-9 0z" />
      <path d="M7.5 6H4.5a3 3 0 0 0 3 4M16.5 6h3a3 3 0 0 1-3 4M12 13v4M8.5 20h7M10 17h4" />
    </Icon>
  ),
  settings: () => (
    <Icon>
      <circle cx="12" cy="12" r="3" />
      <path d="M12 2.8v2.4M12 18.8v2.4M21.2 12h-2.4M5.2 12H2.8M18.5 5.5l-1.7 1.7M7.2 16.8l-1.7 1.7M18.5 18.5l-1.7-1.7M7.2 7.2 5.5 5.5" />
    </Icon>
  ),
  about: () => (
    <Icon>
      <circle cx="12" cy="12" r="8.5" />
      <path d="M12 11v5.5M12 7.6h.01" stroke-width="2" />
    </Icon>
  ),
  pause: () => (
    <Icon>
      <path d="M9 6.5v11M15 6.5v11" stroke-width="2.4" />
    </Icon>
  ),
  play: () => (
    <Icon>
      <path d="M8 5.5v13l10.5-6.5z" fill="currentColor" />
    </Icon>
  ),
  heart: () => (
    <Icon>
      <path d="M12 19.5s-7.5-4.6-7.5-9.9A4.1 4.1 0 0 1 12 7.3a4.1 4.1 0 0 1 7.5 2.3c0 5.3-7.5 9.9-7.5 9.9z" />
    </Icon>
  ),
  check: () => (
    <Icon>
      <path d="M6 12.5l4 4 8-9" stroke-width="2.6" />
    </Icon>
  ),
  chevron: () => (
    <Icon>
      <path d="M9 6l6 6-6 6" />
    </Icon>
  ),
  refresh: () => (
    <Icon>
      <path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3" />
      <path d="M19.5 4.5v4h-4" />
    </Icon>
  ),
  bell: () => (
    <Icon>
      <path d="M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15z" />
      <path d="M10 20.5a2.2 2.2 0 0 0 4 0" />
    </Icon>
  ),
  search: () => (
    <Icon>
      <circle cx="10.5" cy="10.5" r="6" />
      <path d="M15 15l5 5" />
    </Icon>
  ),
  close: () => (
    <Icon>
      <path d="M6.5 6.5l11 11M17.5 6.5l-11 11" />
    </Icon>
  ),
};
