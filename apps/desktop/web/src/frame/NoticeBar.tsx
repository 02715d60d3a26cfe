import { useEffect } from 'preact/hooks';

import { t } from '../i18n/i18n';
import type { Notice } from './frameState';
import { ICONS } from './icons';

export const INFO_NOTICE_MS = 6000;
// An error takes longer to read, and goes too: one that stayed would still
// speak of a failure long put right.
export const ERROR_NOTICE_MS = 15000;

export function NoticeBar(props: { notice: Notice | null; onClose: (id: number) => void }) {
  const { notice, onClose } = props;
  useEffect(() => {
    if (!notice) return undefined;
    const timer = setTimeout(() => onClose(notice.id), notice.tone === 'info' ? INFO_NOTICE_MS : ERROR_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice?.id]);
  if (!notice) return null;
  return (
    <div
      class={`toast notice notice--${notice.tone}`}
      role={notice.tone === 'error' ? 'alert' : 'status'}
      key={notice.id}
    >
      <span class="toast__text">{notice.text}</span>
      <button
        class="icon-btn toast__close"
        aria-label={t('gallery.dismiss')}
        title={t('gallery.dismiss')}
        onClick={() => onClose(notice.id)}
      >
        {ICONS.close!()}
      </button>
    </div>
  );
}
