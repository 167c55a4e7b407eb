import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, InvokeError } from './invoke';

function answer(status: number, body: string) {
  return vi.fn(async () => new Response(body, { status, headers: { 'Content-Type': 'application/json' } }));
}

afterEach(() => vi.unstubAllGlobals());

describe('invoke', () => {
  it('posts the arguments as JSON to /ipc/<command> and resolves with the result', async () => {
    const fetchMock = answer(200, '[1,2]');
    vi.stubGlobal('fetch', fetchMock);
    await expect(invoke('sql.execute', { db: 'sqlite:pos.db', query: 'x' })).resolves.toEqual([1, 2]);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/ipc/sql.execute');
    expect(init.method).toBe('POST');
    expect(init.credentials).toBe('same-origin');
    expect(JSON.parse(init.body as string)).toEqual({ db: 'sqlite:pos.db', query: 'x' });
  });

  it.each([
    [404, '{"error":"command get_users not found"}', 'command get_users not found'],
    [500, '{"error":"database sqlite:x.db not loaded"}', 'database sqlite:x.db not loaded'],
    [502, '<html>bad gateway</html>', 'command c failed with status 502'],
    [403, '', 'command c failed with status 403'],
  ])('rejects a %i answer with the host message', async (status, body, message) => {
    vi.stubGlobal('fetch', answer(status, body));
    const error = (await invoke(status === 404 ? 'get_users' : status === 500 ? 'sql.select' : 'c').catch(
      (e: unknown) => e,
    )) as InvokeError;
    expect(error).toBeInstanceOf(InvokeError);
    expect(error.message).toBe(message);
    expect(error.status).toBe(status);
  });

  it('treats an empty successful answer as null and refuses a garbled one', async () => {
    vi.stubGlobal('fetch', answer(200, ''));
    await expect(invoke('store.save')).resolves.toBeNull();
    vi.stubGlobal('fetch', answer(200, '{oops'));
    await expect(invoke('store.save')).rejects.toThrow('command store.save answered with invalid JSON');
  });
});
