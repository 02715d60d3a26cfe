// The shell injects window.__SWAYLET__ into every web view of ours; tests put a
// scripted bridge in the same place. Only ./commands.ts talks to it.

export interface Bridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __SWAYLET__?: Bridge;
  }
}

const MISSING = 'Swaylet is not connected to this window.';

function bridge(): Bridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__SWAYLET__;
}

// Rejections always carry a text, whatever the bridge rejected with, so the
// views can show it as it is.
export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(MISSING);
  let pending: Promise<unknown>;
  try {
    pending = args === undefined ? b.invoke(cmd) : b.invoke(cmd, args);
  } catch (error) {
    return Promise.reject(errorText(error));
  }
  return Promise.resolve(pending).then(
    (value) => value as T,
    (error: unknown) => Promise.reject(errorText(error)),
  );
}

export function listen(event: string, handler: (payload: unknown) => void): () => void {
  const b = bridge();
  if (!b) return () => {};
  try {
    return b.listen(event, handler);
  } catch {
    return () => {};
  }
}

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}
