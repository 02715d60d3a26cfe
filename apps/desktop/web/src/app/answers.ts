// Whether an answer may still be applied when it comes. A page asks, the user
// goes on choosing and typing, and the answer comes late: applied as it is,
// it would put back what the user has just changed, or an older answer would
// land on a newer one. Each call takes a ticket as it is made; when its answer
// comes, the ticket tells what has happened since.
import { useEffect, useMemo } from 'preact/hooks';

export interface Asked {
  // No newer call of the same kind has been made, and the page is still there.
  readonly latest: boolean;
  // Latest, and nothing was changed on the page since the call was made nor
  // waits to be saved: the answer's copy of what the user edits may replace
  // the page's.
  readonly current: boolean;
}

export class Answers {
  private changes = 0;
  private readonly calls = new Map<string, number>();
  private closed = false;

  // `unsaved` tells whether a change waits to be sent: the application does
  // not know it yet, so no answer carries it.
  constructor(private readonly unsaved: () => boolean = () => false) {}

  // A change on the page: every answer asked before it is out of date.
  changed(): void {
    this.changes += 1;
  }

  ask(kind: string): Asked {
    const serial = (this.calls.get(kind) ?? 0) + 1;
    this.calls.set(kind, serial);
    const changesThen = this.changes;
    const answers = this;
    return {
      get latest() {
        return !answers.closed && answers.calls.get(kind) === serial;
      },
      get current() {
        return this.latest && answers.changes === changesThen && !answers.unsaved();
      },
    };
  }

  // Whether the page is still there.
  get open(): boolean {
    return !this.closed;
  }

  // The page has gone: nothing asked before applies any more.
  close(): void {
    this.closed = true;
  }
}

// One for the life of a component, closed when it unmounts.
export function useAnswers(unsaved?: () => boolean): Answers {
  const answers = useMemo(() => new Answers(unsaved), []);
  useEffect(() => () => answers.close(), []);
  return answers;
}
