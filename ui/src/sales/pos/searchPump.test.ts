import { describe, expect, it } from 'vitest';
import { SearchPump } from './searchPump';

// A fetch whose answers the test releases one by one.
function controlled() {
  const asked: string[] = [];
  const pending: { key: string; resolve: (v: string) => void; reject: (e: unknown) => void }[] = [];
  const fetch = (key: string) =>
    new Promise<string>((resolve, reject) => {
      asked.push(key);
      pending.push({ key, resolve, reject });
    });
  // Answers the oldest search still running (or the one for `key`).
  const settle = async (how: 'ok' | 'fail' = 'ok', key?: string) => {
    const at = key === undefined ? 0 : pending.findIndex((p) => p.key === key);
    const [next] = pending.splice(at, 1);
    if (how === 'ok') next.resolve(`rows for ${next.key}`);
    else next.reject(new Error('down'));
    await new Promise((r) => setTimeout(r, 0));
  };
  return { asked, fetch, settle };
}

function pumpWith(c: ReturnType<typeof controlled>) {
  const delivered: [string, string][] = [];
  const failed: unknown[] = [];
  const pump = new SearchPump<string, string>(c.fetch, (a, b) => a === b);
  pump.deliver = (key, rows) => delivered.push([key, rows]);
  pump.fail = (e) => failed.push(e);
  return { pump, delivered, failed };
}

describe('SearchPump', () => {
  it('a code typed while searches run asks once more, for the whole code only', async () => {
    const c = controlled();
    const { pump, delivered } = pumpWith(c);
    for (const text of ['0', '01', '012', '0125', '01251-S']) pump.ask(text);
    expect(c.asked).toEqual(['0', '01']); // two lanes; the rest waits as one ask
    await c.settle(); // '0' is no longer wanted: dropped
    expect(c.asked).toEqual(['0', '01', '01251-S']);
    await c.settle(); // nor '01'
    await c.settle();
    expect(delivered).toEqual([['01251-S', 'rows for 01251-S']]);
  });

  it('the newest text does not wait for an answer nobody wants any more', async () => {
    const c = controlled();
    const { pump, delivered } = pumpWith(c);
    pump.ask('2');
    pump.ask('25000-L');
    expect(c.asked).toEqual(['2', '25000-L']);
    await c.settle('ok', '25000-L'); // answered first, delivered at once
    expect(delivered).toEqual([['25000-L', 'rows for 25000-L']]);
    await c.settle(); // the stale '2' arrives late and is dropped
    expect(delivered).toHaveLength(1);
  });

  it('hears every answer, the unwanted and the cancelled too, but delivers only the newest', async () => {
    const c = controlled();
    const { pump, delivered } = pumpWith(c);
    const heard: string[] = [];
    pump.heard = (key) => heard.push(key);
    pump.ask('24');
    pump.ask('2499');
    await c.settle(); // '24' is no longer wanted
    pump.cancel();
    await c.settle('fail'); // a failure is not an answer
    expect(heard).toEqual(['24']);
    expect(delivered).toEqual([]);
    pump.ask('24999');
    await c.settle();
    expect(heard).toEqual(['24', '24999']);
    expect(delivered.map(([k]) => k)).toEqual(['24999']);
  });

  it('asks again when typing goes on after the answer', async () => {
    const c = controlled();
    const { pump, delivered } = pumpWith(c);
    pump.ask('sh');
    await c.settle();
    pump.ask('shi');
    await c.settle();
    expect(delivered.map(([k]) => k)).toEqual(['sh', 'shi']);
  });

  it('a cancelled search delivers nothing, and a failure is reported only while wanted', async () => {
    const c = controlled();
    const { pump, delivered, failed } = pumpWith(c);
    pump.ask('abc');
    pump.cancel();
    await c.settle();
    expect(delivered).toEqual([]);
    pump.ask('abd');
    await c.settle('fail');
    expect(failed).toHaveLength(1);
    pump.ask('abe'); // the pump runs again after a failure
    await c.settle();
    expect(delivered.map(([k]) => k)).toEqual(['abe']);
  });
});
