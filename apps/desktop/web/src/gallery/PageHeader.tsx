// The header of the main window's charm pages: title, subtitle, and on the
// right the news bell (gallery only), "Check for new charms" and the charm
// hanging now.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

import { checkForNewCharms, listCharmPrompts } from '../app/commands';
import { readNewCharms, readPrompts } from '../app/replies';
import type { CharmEntry } from '../app/types';
import { useFrame } from '../frame/context';
import { ICONS } from '../frame/icons';
import { t } from '../i18n/i18n';
import { useDismiss } from './dismiss';
import { CharmPicture } from './TileGrid';

export function PageHeader(props: { title: string; subtitle: string; bell?: ComponentChildren }) {
  return (
    <header class="page__head page-header">
      <div class="page-header__words">
        <h1 class="page__title">{props.title}</h1>
        {props.subtitle ? <p class="page__subtitle">{props.subtitle}</p> : null}
      </div>
      <div class="page-header__actions">
        {props.bell}
        <CheckNewButton />
        <HangingChip />
      </div>
    </header>
  );
}

// The text of the toast after a check: the new charms and new prompt styles.
export function checkResultText(charmNames: readonly string[], styleNames: readonly string[]): string {
  const parts: string[] = [];
  if (charmNames.length > 0) parts.push(t('gallery.newFound', { names: charmNames.join(', ') }));
  if (styleNames.length > 0) parts.push(t('create.newStylesFound', { names: styleNames.join(', ') }));
  return parts.length > 0 ? parts.join(' ') : t('gallery.noneNew');
}

function CheckNewButton() {
  const frame = useFrame();
  const [busy, setBusy] = useState(false);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const check = async () => {
    const known = new Set((frame.data.prompts ?? []).map((prompt) => prompt.id));
    setBusy(true);
    try {
      const names = readNewCharms(await checkForNewCharms());
      let styles: string[] = [];
      try {
        styles = readPrompts(await listCharmPrompts())
          .prompts.filter((prompt) => !known.has(prompt.id))
          .map((prompt) => prompt.title);
      } catch {
        // Without the list no style counts as new.
      }
      frame.notify('info', checkResultText(names, styles));
      frame.reloadData();
    } catch (error) {
      frame.notify('error', t('gallery.checkFailed', { error: String(error) }));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const label = t(busy ? 'gallery.checkingNew' : 'gallery.checkNew');
  return (
    <button type="button" class="btn check-new" title={t('gallery.checkNew')} disabled={busy} onClick={check}>
      <span class={busy ? 'check-new__icon spin' : 'check-new__icon'}>{ICONS.refresh!()}</span>
      <span>{label}</span>
    </button>
  );
}

function HangingChip() {
  const frame = useFrame();
  const charm: CharmEntry | undefined = frame.data.charms?.find((entry) => entry.selected);
  const [open, setOpen] = useState(false);
  const chip = useRef<HTMLDivElement>(null);
  useDismiss(open, [chip], () => setOpen(false));
  useEffect(() => setOpen(false), [charm?.id]);
  if (!charm) return null;
  const hasStory = charm.story !== '';
  const words = (
    <>
      <CharmPicture charm={charm} class="chip__img" />
      <span class="chip__words">
        <span class="chip__label">
          {t('gallery.hangingNow')}
          {hasStory ? ` · ${t('gallery.story')}` : ''}
        </span>
        <span class="chip__name">{charm.name}</span>
      </span>
    </>
  );
  return (
    <div class="chip-wrap" ref={chip}>
      {hasStory ? (
        <button type="button" class="chip" aria-expanded={open} onClick={() => setOpen(!open)}>
          {words}
        </button>
      ) : (
        <div class="chip">{words}</div>
      )}
      {open && hasStory ? (
        <div class="chip__story" role="dialog" aria-label={charm.name}>
          <strong>{charm.name}</strong>
          <p>{charm.story}</p>
        </div>
      ) : null}
    </div>
  );
}
