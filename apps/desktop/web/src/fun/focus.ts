// The focus timer: focus and break phases on a clock. One timer lives per
// main window, outside the page, so it keeps running while other pages show;
// it ends with the window's web view.

export type FocusPhase = 'focus' | 'break';

export const FOCUS_LENGTHS = [15, 25, 45, 50] as const;
export const BREAK_LENGTHS = [5, 10, 15] as const;
const MINUTE = 60_000;

export interface FocusState {
  phase: FocusPhase;
  endsAt: number | null; // null while stopped
  leftMs: number; // while stopped; while running the end time counts
  focusMinutes: number;
  breakMinutes: number;
  done: number; // completed focus phases
}

export const INITIAL_FOCUS: FocusState = {
  phase: 'focus',
  endsAt: null,
  leftMs: 25 * MINUTE,
  focusMinutes: 25,
  breakMinutes: 5,
  done: 0,
};

export type FocusMessage = 'done' | 'breakDone';

export function isRunning(state: FocusState): boolean {
  return state.endsAt !== null;
}

export function timeLeft(state: FocusState, now: number): number {
  return state.endsAt === null ? state.leftMs : Math.max(0, state.endsAt - now);
}

function phaseLength(state: FocusState, phase: FocusPhase): number {
  return (phase === 'focus' ? state.focusMinutes : state.breakMinutes) * MINUTE;
}

// A phase that has ended gives way to the next, which starts at once.
export function focusTick(state: FocusState, now: number): { state: FocusState; message: FocusMessage | null } {
  if (state.endsAt === null || now < state.endsAt) return { state, message: null };
  if (state.phase === 'focus') {
    const leftMs = phaseLength(state, 'break');
    return { state: { ...state, phase: 'break', done: state.done + 1, leftMs, endsAt: now + leftMs }, message: 'done' };
  }
  const leftMs = phaseLength(state, 'focus');
  return { state: { ...state, phase: 'focus', leftMs, endsAt: now + leftMs }, message: 'breakDone' };
}

// Starts, pauses (keeping the time left) or resumes.
export function toggleFocus(state: FocusState, now: number): FocusState {
  if (state.endsAt !== null) return { ...state, leftMs: timeLeft(state, now), endsAt: null };
  return { ...state, endsAt: now + state.leftMs };
}

export function resetFocus(state: FocusState): FocusState {
  return { ...state, phase: 'focus', endsAt: null, leftMs: phaseLength(state, 'focus') };
}

// Lengths are locked while running; a stopped timer in that phase starts over.
export function setLength(state: FocusState, phase: FocusPhase, minutes: number): FocusState {
  if (state.endsAt !== null) return state;
  const next = phase === 'focus' ? { ...state, focusMinutes: minutes } : { ...state, breakMinutes: minutes };
  return state.phase === phase ? { ...next, leftMs: minutes * MINUTE } : next;
}

export function mainButton(state: FocusState): 'pause' | 'start' | 'resume' {
  if (state.endsAt !== null) return 'pause';
  return state.leftMs === phaseLength(state, state.phase) ? 'start' : 'resume';
}

export function clockText(ms: number): string {
  const seconds = Math.ceil(ms / 1000);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`;
}

// The running timer: its state, its 500 ms check and who is watching.
export class FocusTimer {
  private current: FocusState = INITIAL_FOCUS;
  private readonly watchers = new Set<() => void>();

  constructor(
    private readonly now: () => number,
    private readonly send: (message: FocusMessage) => void,
  ) {}

  get state(): FocusState {
    return this.current;
  }

  clock(): number {
    return this.now();
  }

  watch(watcher: () => void): () => void {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  }

  tick(): void {
    const { state, message } = focusTick(this.current, this.now());
    this.current = state;
    if (message) this.send(message);
    this.changed();
  }

  toggle(): void {
    this.update(toggleFocus(this.current, this.now()));
  }

  reset(): void {
    this.update(resetFocus(this.current));
  }

  setLength(phase: FocusPhase, minutes: number): void {
    this.update(setLength(this.current, phase, minutes));
  }

  private update(next: FocusState): void {
    this.current = next;
    this.changed();
  }

  private changed(): void {
    for (const watcher of this.watchers) watcher();
  }
}

let windowTimer: FocusTimer | null = null;

// The main window's timer, started on first use.
export function windowFocusTimer(send: (message: FocusMessage) => void): FocusTimer {
  if (windowTimer === null) {
    const timer = new FocusTimer(() => Date.now(), send);
    setInterval(() => timer.tick(), 500);
    windowTimer = timer;
  }
  return windowTimer;
}
