import { ModalDialog } from '../dialog/ModalDialog';
import { t } from '../i18n/i18n';

export function WhatsNewDialog(props: { version: string; notes: string[]; onClose: () => void }) {
  return (
    <ModalDialog labelledBy="whats-new-title" class="whats-new" onClose={props.onClose}>
      <div class="whats-new__mark" aria-hidden="true">
        ✦
      </div>
      <h2 id="whats-new-title">{t('whatsNew.title', { version: props.version })}</h2>
      <ul class="whats-new__notes">
        {props.notes.map((note) => (
          <li key={note}>{note}</li>
        ))}
      </ul>
      <button class="btn btn--primary" onClick={props.onClose}>
        {t('whatsNew.close')}
      </button>
    </ModalDialog>
  );
}
