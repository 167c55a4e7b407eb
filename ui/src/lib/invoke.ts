// Calls a host command: POST /ipc/<command> with the named arguments as a JSON
// object. The answer is the command's JSON result; a failed command rejects
// with an Error carrying the host's own message.

export class InvokeError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = 'InvokeError';
    this.status = status;
  }
}

export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const response = await fetch(`/ipc/${encodeURIComponent(command)}`, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify(args),
  });
  const text = await response.text();
  let payload: unknown = null;
  if (text !== '') {
    try {
      payload = JSON.parse(text);
    } catch {
      payload = undefined;
    }
  }
  if (!response.ok) {
    const message =
      payload && typeof payload === 'object' && typeof (payload as { error?: unknown }).error === 'string'
        ? (payload as { error: string }).error
        : `command ${command} failed with status ${response.status}`;
    throw new InvokeError(message, response.status);
  }
  if (payload === undefined) throw new InvokeError(`command ${command} answered with invalid JSON`, response.status);
  return payload as T;
}
