// The pack dialog opened from the gallery and from news that names a pack.
import { useEffect, useRef } from 'preact/hooks';

import type { CharmEntry, PackEntry } from '../app/types';
import { t } from '../i18n/i18n';
import { packMembers } from './logic';
import { charmCountText, untilText } from './packText';
import { CharmPicture } from './TileGrid';

export function PackDialog(props: { pack: PackEntry; charms: readonly CharmEntry[]; onClose: () => void }) {
  const { pack, onClose } = props;
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector<HTMLButtonElement>('button')?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  const until = untilText(pack);
  const members = packMembers(pack, props.charms);
  return (
    <div
      class="backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div class="dialog pack-dialog" role="dialog" aria-modal="true" aria-labelledby="pack-dialog-title" ref={box}>
        <div class="pack-dialog__head">
          <h2 id="pack-dialog-title">{pack.name}</h2>
          {pack.seasonal ? <span class="tag tag--limited">{t('unlock.limited')}</span> : null}
        </div>
        {pack.description ? <p class="pack-dialog__text">{pack.description}</p> : null}
        <p class="pack-dialog__count">
          {charmCountText(pack.charms.length)}
          {until ? ` · ${until}` : ''}
        </p>
        <ul class="pack-dialog__charms">
          {members.map((charm) => (
            <li key={charm.id} class="pack-dialog__charm">
              <CharmPicture charm={charm} />
              <span>{charm.name}</span>
            </li>
          ))}
        </ul>
        <div class="pack-dialog__foot">
          <button type="button" class="btn btn--primary" onClick={onClose}>
            {t('unlock.close')}
          </button>
        </div>
      </div>
    </div>
  );
}
