// A stand-in for the object the desktop shell injects, for unit tests of the page. It records every
// call and answers from handlers the test gives; a handler may hold its answer back (see `deferred`)
// so that tests decide the order in which answers arrive. The real shell is driven by the end-to-end
// tests.

type Handler = (args: Record<string, unknown>) => unknown;

export interface TestShell {
  calls: [string, Record<string, unknown>][];
  callsOf(name: string): Record<string, unknown>[];
  /** Delivers an event to the page's current subscribers. */
  emit(event: string, payload: unknown): void;
}

export function installShell(handlers: Record<string, Handler>): TestShell {
  const calls: [string, Record<string, unknown>][] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  window.__VELLART__ = Object.freeze({
    async invoke(name: string, args: Record<string, unknown> = {}) {
      calls.push([name, args]);
      const handler = handlers[name];
      if (!handler) throw new Error(`Unknown command "${name}".`);
      return handler(args);
    },
    async listen(event: string, handler: (payload: unknown) => void) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  });
  return {
    calls,
    callsOf: (name) => calls.filter(([called]) => called === name).map(([, args]) => args),
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
  };
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (failure: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
