import { describe, expect, it } from 'vitest';
import { SearchPump } from './searchPump';

// A fetch whose answers the test releases one by one.
function controlled() {
  const asked: string[] = [];
  const pending: { resolve: (v: string) => void; reject: (e: unknown) => void }[] = [];
  const fetch = (key: string) =>
    new Promise<string>((resolve, reject) => {
      asked.push(key);
      pending.push({ resolve, reject });
    });
  const settle = async (how: 'ok' | 'fail' = 'ok') => {
    const next = pending.shift()!;
    if (how === 'ok') next.resolve(`rows for ${asked[asked.length - pending.length - 1]}`);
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
  it('a code typed while the first search runs asks once more, for the whole code only', async () => {
    const c = controlled();
    const { pump, delivered } = pumpWith(c);
    for (const text of ['0', '01', '012', '0125', '01251-S']) pump.ask(text);
    expect(c.asked).toEqual(['0']);
    await c.settle(); // '0' is no longer wanted: dropped
    expect(c.asked).toEqual(['0', '01251-S']);
    await c.settle();
    expect(delivered).toEqual([['01251-S', 'rows for 01251-S']]);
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
