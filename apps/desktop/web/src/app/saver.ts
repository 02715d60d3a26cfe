// One pending save of a whole record (the settings view's preferences, the
// buddy page's settings, the greetings page's record). A save waiting out
// its pause is sent, never dropped: when the page that made it goes, and
// when the window is hidden or closes. The settings view's saver outlives
// the view (switching tabs must not drop a change), and the next view waits
// for it before it loads, so it never shows or builds on a record older
// than a save still under way.
import { useEffect, useMemo } from 'preact/hooks';

export interface SaverClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

interface Pending<Saved, Reply> {
  handle: unknown;
  record: Saved;
  onReply: (reply: Reply) => void;
  onError: (error: string) => void;
}

const BROWSER_CLOCK: SaverClock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

// The savers of this window that hold a save not sent yet.
const waiting = new Set<{ flush(): Promise<void> }>();

// Sends every save still waiting in this window.
export function sendWaitingSaves(): void {
  for (const saver of [...waiting]) void saver.flush();
}

let leavingHeard = false;
// Hidden first and then gone: the page hears both when its window closes,
// and the earlier the save goes, the more surely it arrives.
function hearLeaving(): void {
  if (leavingHeard || typeof window === 'undefined') return;
  leavingHeard = true;
  window.addEventListener('pagehide', sendWaitingSaves);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') sendWaitingSaves();
  });
}

export class SettingsSaver<Saved, Reply> {
  private pending: Pending<Saved, Reply> | null = null;
  private inFlight: Promise<void> = Promise.resolve();

  constructor(
    private readonly send: (record: Saved) => Promise<Reply>,
    private readonly clock: SaverClock = BROWSER_CLOCK,
  ) {
    hearLeaving();
  }

  // Replaces any pending save with this record, sent after `delayMs`.
  schedule(record: Saved, delayMs: number, onReply: (reply: Reply) => void, onError: (error: string) => void): void {
    this.cancel();
    const handle = this.clock.setTimeout(() => this.fire(), delayMs);
    this.pending = { handle, record, onReply, onError };
    waiting.add(this);
  }

  // Drops the pending save: only for a record that a newer one replaces.
  cancel(): void {
    if (this.pending) this.clock.clearTimeout(this.pending.handle);
    this.pending = null;
    waiting.delete(this);
  }

  hasPending(): boolean {
    return this.pending !== null;
  }

  // The record waiting to be sent, if any.
  pendingRecord(): Saved | null {
    return this.pending?.record ?? null;
  }

  // Sends a pending save now; resolves once every save sent so far has answered.
  flush(): Promise<void> {
    if (this.pending) {
      this.clock.clearTimeout(this.pending.handle);
      this.fire();
    }
    return this.inFlight;
  }

  private fire(): void {
    const pending = this.pending;
    if (!pending) return;
    this.pending = null;
    waiting.delete(this);
    const sent = this.send(pending.record).then(pending.onReply, (error: unknown) =>
      pending.onError(String(error)),
    );
    this.inFlight = Promise.all([this.inFlight, sent]).then(() => undefined);
  }
}

// A page's own saver: what waits is sent when the page goes.
export function usePageSaver<Saved, Reply>(send: (record: Saved) => Promise<Reply>): SettingsSaver<Saved, Reply> {
  const saver = useMemo(() => new SettingsSaver<Saved, Reply>(send), []);
  useEffect(() => () => void saver.flush(), []);
  return saver;
}
