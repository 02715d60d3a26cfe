// Changes a photo charm's name, effect, sound, size and cord point; the
// picture stays as it is.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { photoCharmOptions, updatePhotoCharm } from '../app/commands';
import { errorText } from '../app/bridge';
import type { CharmEntry } from '../app/types';
import { ModalDialog } from '../dialog/ModalDialog';
import { t } from '../i18n/i18n';
import { CordPointControls, CordPointPicture, useWorkedOutFacts } from './CordPoint';
import { CHARM_COLOUR, type OptionValues, charmOptions, knownEffect, knownSize, knownSound } from './logic';
import { PhotoOptionFields } from './PhotoOptionFields';
import type { CordPoint } from './pixels';

export interface EditPhotoCharmDialogProps {
  charm: CharmEntry;
  // Closed without saving (false) or after a save (true).
  onClose: (saved: boolean) => void;
}

interface Loaded {
  values: OptionValues;
  color: string;
}

function readAttach(value: unknown): CordPoint | null {
  return Array.isArray(value) && value.length === 2 && value.every((n) => typeof n === 'number' && Number.isFinite(n))
    ? [value[0], value[1]]
    : null;
}

export function EditPhotoCharmDialog(props: EditPhotoCharmDialogProps) {
  const { charm, onClose } = props;
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [alert, setAlert] = useState<string | null>(null);
  const [chosen, setChosen] = useState<CordPoint | null>(null);
  const [saving, setSaving] = useState(false);
  const { facts, settled } = useWorkedOutFacts(charm.image || null);
  // Without a chosen point the save sends the automatic one, so it waits
  // until that is worked out.
  const ready = loaded !== null && (chosen !== null || settled);
  const form = useRef<HTMLDivElement>(null);

  useEffect(() => {
    photoCharmOptions(charm.id).then(
      (reply) => {
        const options = (reply ?? {}) as Record<string, unknown>;
        const text = (value: unknown) => (typeof value === 'string' ? value : '');
        setLoaded({
          values: {
            name: text(options.name),
            effect: knownEffect(text(options.effect)),
            sound: knownSound(text(options.sound)),
            size: knownSize(text(options.size)),
          },
          color: typeof options.color === 'string' && options.color !== '' ? options.color : CHARM_COLOUR,
        });
        setChosen(readAttach(options.attach));
      },
      (error: unknown) => setFailure(errorText(error)),
    );
  }, [charm.id]);

  // The name field takes the focus as the form appears, so typing straight
  // away goes into it.
  useLayoutEffect(() => {
    if (loaded) form.current?.querySelector<HTMLInputElement>('#edit-name')?.focus();
  }, [loaded !== null]);

  const save = () => {
    if (!loaded || !ready || saving) return;
    if (loaded.values.name.trim() === '') {
      setAlert(t('create.nameFirst'));
      form.current?.querySelector<HTMLInputElement>('#edit-name')?.focus();
      return;
    }
    setAlert(null);
    setSaving(true);
    updatePhotoCharm(charm.id, charmOptions(loaded.values, loaded.color, chosen, facts?.automatic ?? null)).then(
      () => onClose(true),
      (error: unknown) => {
        setSaving(false);
        setAlert(errorText(error));
      },
    );
  };

  return (
    // A save under way keeps the dialog, so that its failure is still shown.
    <ModalDialog
      labelledBy="edit-photo-title"
      class="edit-photo"
      onClose={() => {
        if (!saving) onClose(false);
      }}
    >
      <h2 id="edit-photo-title">{t('create.editTitle')}</h2>
      <p class="edit-photo__note">{t('create.editNote')}</p>
      {failure !== null ? (
        <div class="edit-photo__failure">
          <p role="alert">{failure}</p>
          <button type="button" class="btn" onClick={() => onClose(false)}>
            Close
          </button>
        </div>
      ) : loaded === null ? (
        <p class="edit-photo__loading">{t('gallery.loading')}</p>
      ) : (
        <div class="edit-photo__form" ref={form}>
          <div class="edit-photo__picture">
            <CordPointPicture src={charm.image} alt={charm.name} chosen={chosen} automatic={facts?.automatic ?? null} onChange={setChosen} />
          </div>
          <div class="edit-photo__fields">
            <PhotoOptionFields
              value={loaded.values}
              prefix="edit"
              onChange={(values) => setLoaded({ ...loaded, values })}
            />
            <CordPointControls chosen={chosen} automatic={facts?.automatic ?? null} onChange={setChosen} />
          </div>
          {alert !== null ? (
            <p class="edit-photo__alert" role="alert">
              {alert}
            </p>
          ) : null}
          <div class="edit-photo__buttons">
            <button type="button" class="btn" disabled={saving} onClick={() => onClose(false)}>
              {t('sayings.cancel')}
            </button>
            <button type="button" class="btn btn--primary" disabled={saving || !ready} onClick={save}>
              {saving ? t('create.saving') : t('create.saveChanges')}
            </button>
          </div>
        </div>
      )}
    </ModalDialog>
  );
}
