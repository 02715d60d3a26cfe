// The pack dialog opened from the gallery and from news that names a pack.
import type { CharmEntry, PackEntry } from '../app/types';
import { ModalDialog } from '../dialog/ModalDialog';
import { t } from '../i18n/i18n';
import { packMembers } from './logic';
import { charmCountText, untilText } from './packText';
import { CharmPicture } from './TileGrid';

export function PackDialog(props: { pack: PackEntry; charms: readonly CharmEntry[]; onClose: () => void }) {
  const { pack, onClose } = props;
  const until = untilText(pack);
  const members = packMembers(pack, props.charms);
  return (
    <ModalDialog labelledBy="pack-dialog-title" class="pack-dialog" onClose={onClose}>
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
    </ModalDialog>
  );
}
