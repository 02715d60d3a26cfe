// One pending save of a whole record (the settings view's preferences, the
// buddy page's settings, the greetings page's record). The settings view's outlives the view that started
// it (switching tabs must not drop a change), and the next view waits for it
// before it loads, so it never shows or builds on a record older than a save
// still under way.
import { updateSettings } from '../app/commands';
import type { Preferences, SettingsSnapshot } from '../app/types';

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

export class SettingsSaver<Saved = Preferences, Reply = SettingsSnapshot> {
  private pending: Pending<Saved, Reply> | null = null;
  private inFlight: Promise<void> = Promise.resolve();

  constructor(
    private readonly send: (record: Saved) => Promise<Reply>,
    private readonly clock: SaverClock = {
      setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
      clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
    },
  ) {}

  // Replaces any pending save with this record, sent after `delayMs`.
  schedule(record: Saved, delayMs: number, onReply: (reply: Reply) => void, onError: (error: string) => void): void {
    this.cancel();
    const handle = this.clock.setTimeout(() => this.fire(), delayMs);
    this.pending = { handle, record, onReply, onError };
  }

  cancel(): void {
    if (this.pending) this.clock.clearTimeout(this.pending.handle);
    this.pending = null;
  }

  hasPending(): boolean {
    return this.pending !== null;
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
    const sent = this.send(pending.record).then(pending.onReply, (error: unknown) =>
      pending.onError(String(error)),
    );
    this.inFlight = Promise.all([this.inFlight, sent]).then(() => undefined);
  }
}

export const settingsSaver = new SettingsSaver<Preferences, SettingsSnapshot>(updateSettings);
