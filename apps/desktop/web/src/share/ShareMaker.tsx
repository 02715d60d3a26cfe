// The share maker: a photo charm drawn as a sticker, a status picture or a
// wallpaper, previewed, copied to the clipboard or saved in Pictures.
import './share.css';

import { useEffect, useRef, useState } from 'preact/hooks';

import { aboutInfo, saveShareImage } from '../app/commands';
import { errorText } from '../app/bridge';
import { ModalDialog } from '../dialog/ModalDialog';
import { t } from '../i18n/i18n';
import { type Picture, drawPost, drawSticker, drawWallpaper } from './draw';
import { BACKDROPS, BACKDROP_KEYS, type BackdropKey, SHARE_KINDS, type ShareKind, type Screen, shownAddress } from './layout';

export interface ShareMakerProps {
  // The charm's display name and an address of its picture the page can load.
  name: string;
  image: string;
  onClose: () => void;
}

interface Status {
  text: string;
  error: boolean;
}

export function screenOfWindow(): Partial<Screen> {
  return { width: window.screen?.width, height: window.screen?.height, ratio: window.devicePixelRatio };
}

// Draws the chosen kind on `canvas`.
export function drawShare(
  canvas: HTMLCanvasElement,
  kind: ShareKind,
  picture: Picture,
  name: string,
  backdrop: BackdropKey,
  address: string | null,
  screen: Partial<Screen>,
) {
  if (kind === 'sticker') drawSticker(canvas, picture);
  else if (kind === 'post') drawPost(canvas, picture, name, BACKDROPS[backdrop], address);
  else drawWallpaper(canvas, picture, BACKDROPS[backdrop], address, screen);
}

function loadPicture(source: string): Promise<Picture> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () =>
      image.naturalWidth > 0 && image.naturalHeight > 0
        ? resolve({ image, width: image.naturalWidth, height: image.naturalHeight })
        : reject(new Error('empty picture'));
    image.onerror = () => reject(new Error('unreadable picture'));
    image.src = source;
  });
}

// The clipboard item is made inside the click, holding the promise of the
// PNG: WebKit refuses a write that begins after the click has ended.
function copyCanvas(canvas: HTMLCanvasElement): Promise<void> {
  const clipboard = navigator.clipboard as Clipboard | undefined;
  if (typeof ClipboardItem === 'undefined' || typeof clipboard?.write !== 'function') {
    return Promise.reject(new Error('no clipboard'));
  }
  const png = new Promise<Blob>((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no picture'))), 'image/png'),
  );
  try {
    return clipboard.write([new ClipboardItem({ 'image/png': png })]);
  } catch (error) {
    return Promise.reject(error);
  }
}

export function ShareMaker(props: ShareMakerProps) {
  const { name, image, onClose } = props;
  const [kind, setKind] = useState<ShareKind>('post');
  const [backdrop, setBackdrop] = useState<BackdropKey>('cream');
  const [picture, setPicture] = useState<Picture | null>(null);
  // Undefined until the product page is known (null: there is none).
  const [address, setAddress] = useState<string | null | undefined>(undefined);
  const [preview, setPreview] = useState<string | null>(null);
  const [status, setStatus] = useState<Status | null>(null);
  const [saving, setSaving] = useState(false);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
      canvas.current = null;
    },
    [],
  );

  useEffect(() => {
    aboutInfo().then(
      (info) => {
        const site = Array.isArray(info?.links) ? info.links.find((link) => link[0] === 'website') : undefined;
        if (open.current) setAddress(shownAddress(site?.[1]));
      },
      () => open.current && setAddress(null),
    );
  }, []);

  useEffect(() => {
    let current = true;
    setPicture(null);
    setPreview(null);
    canvas.current = null;
    loadPicture(image).then(
      (loaded) => current && setPicture(loaded),
      () => current && setStatus({ text: t('create.pictureCopyFailed'), error: true }),
    );
    return () => {
      current = false;
    };
  }, [image]);

  useEffect(() => {
    if (!picture || address === undefined) return;
    const drawn = document.createElement('canvas');
    drawShare(drawn, kind, picture, name, backdrop, address, screenOfWindow());
    canvas.current = drawn;
    setPreview(drawn.toDataURL('image/png'));
    setStatus(null);
  }, [picture, kind, backdrop, name, address]);

  const copy = () => {
    const drawn = canvas.current;
    if (!drawn) return;
    copyCanvas(drawn).then(
      () => open.current && setStatus({ text: t('create.pictureCopied'), error: false }),
      () => open.current && setStatus({ text: t('create.pictureCopyFailed'), error: true }),
    );
  };

  const save = async () => {
    const drawn = canvas.current;
    if (!drawn || saving) return;
    setSaving(true);
    try {
      const folder = await saveShareImage(name, kind, drawn.toDataURL('image/png'));
      if (open.current) setStatus({ text: t('create.savedTo', { folder: String(folder) }), error: false });
    } catch (error) {
      if (open.current) setStatus({ text: errorText(error), error: true });
    } finally {
      if (open.current) setSaving(false);
    }
  };

  return (
    <ModalDialog
      labelledBy="share-maker-title"
      class="share-maker"
      onClose={onClose}
      initialFocus={(box) => box.querySelector<HTMLElement>('input[name="share-kind"]:checked')}
    >
      <h2 id="share-maker-title">{t('create.shareTitle', { name })}</h2>
      <p class="share-maker__note">{t('create.shareNote')}</p>
      <div class="share-maker__preview">
        {preview ? (
          <img src={preview} alt={t('create.sharePreview')} class={`share-maker__picture share-maker__picture--${kind}`} />
        ) : (
          <div class="share-maker__waiting" aria-hidden="true" />
        )}
      </div>
      <fieldset class="share-maker__choices">
        <legend>{t('create.shareKind')}</legend>
        <div class="share-maker__kinds">
          {SHARE_KINDS.map((choice) => (
            <label key={choice} class={`share-maker__kind${choice === kind ? ' is-on' : ''}`}>
              <input
                type="radio"
                name="share-kind"
                value={choice}
                checked={choice === kind}
                onChange={() => setKind(choice)}
              />
              <span>{t(`create.kind.${choice}`)}</span>
            </label>
          ))}
        </div>
        <p class="share-maker__help">{t(`create.help.${kind}`)}</p>
      </fieldset>
      {kind !== 'sticker' ? (
        <fieldset class="share-maker__choices">
          <legend>{t('create.backdrop')}</legend>
          <div class="share-maker__swatches">
            {BACKDROP_KEYS.map((key) => (
              <label
                key={key}
                class={`share-maker__swatch${key === backdrop ? ' is-on' : ''}`}
                title={t(`create.backdrop.${key}`)}
                style={{ background: `linear-gradient(${BACKDROPS[key].top}, ${BACKDROPS[key].bottom})` }}
              >
                <input
                  type="radio"
                  name="share-backdrop"
                  value={key}
                  checked={key === backdrop}
                  aria-label={t(`create.backdrop.${key}`)}
                  onChange={() => setBackdrop(key)}
                />
              </label>
            ))}
          </div>
        </fieldset>
      ) : null}
      <p class={`share-maker__status${status?.error ? ' is-error' : ''}`} role="status" aria-live="polite">
        {status?.text ?? ''}
      </p>
      <div class="share-maker__buttons">
        <button type="button" class="btn" onClick={onClose}>
          {t('create.close')}
        </button>
        <button type="button" class="btn" disabled={!preview} onClick={copy}>
          {t('create.copyPicture')}
        </button>
        <button type="button" class="btn btn--primary" disabled={!preview || saving} onClick={() => void save()}>
          {t('create.saveImage')}
        </button>
      </div>
    </ModalDialog>
  );
}
