import { describe, expect, it } from 'vitest';
import { loginErrorToast, loginSuccessToast } from './loginMessages';

describe('login toasts', () => {
  it('tells an offline login from an online one', () => {
    expect(loginSuccessToast({ message: 'Offline success' })).toEqual({
      type: 'info',
      message: 'Logged in via Offline Mode (No Internet).',
    });
    expect(loginSuccessToast({ message: 'Online success', token: 't' })).toEqual({
      type: 'success',
      message: 'Login successful! Syncing data...',
    });
    expect(loginSuccessToast(null).type).toBe('success');
  });

  it('maps a failure reason by the first rule that matches', () => {
    const cases: [unknown, string][] = [
      [new Error('Password does not match'), 'Invalid password. Please try again.'],
      [new Error('Wrong password for offline login.'), 'Invalid password. Please try again.'],
      // "match" is checked before "not found"
      [new Error('User not found: no MATCH'), 'Invalid password. Please try again.'],
      [new Error('User not found'), 'Account not found on this PC. Please login online first.'],
      [new Error('No offline user stored'), 'Account not found on this PC. Please login online first.'],
      [new Error('Request aborted: timed out after 4000 ms'), 'Connection timed out and no offline data found.'],
      [new Error('Cancelled by the user'), 'Connection timed out and no offline data found.'],
      // shown as they are
      [new Error('No internet and no offline record found on this PC.'), 'No internet and no offline record found on this PC.'],
      [new Error('Invalid Credentials'), 'Invalid Credentials'],
      ['Account locked', 'Account locked'],
      [new Error(''), 'Unknown login error'],
      [{ status: 500 }, 'Unknown login error'],
      [undefined, 'Unknown login error'],
    ];
    for (const [error, shown] of cases) {
      expect(loginErrorToast(error), String((error as Error)?.message ?? error)).toEqual({ type: 'error', message: shown });
    }
  });
});
