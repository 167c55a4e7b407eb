// What the login screen tells the user about an attempt.

export interface LoginToast {
  type: 'success' | 'info' | 'error';
  message: string;
}

export function loginSuccessToast(result: unknown): LoginToast {
  const message = (result as { message?: unknown } | null)?.message;
  if (typeof message === 'string' && message.toLowerCase().includes('offline')) {
    return { type: 'info', message: 'Logged in via Offline Mode (No Internet).' };
  }
  return { type: 'success', message: 'Login successful! Syncing data...' };
}

// The first rule that matches the lower-cased reason wins.
export function loginErrorToast(error: unknown): LoginToast {
  const raw = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  const text = raw.toLowerCase();
  let message: string;
  if (text.includes('match') || text.includes('wrong password')) {
    message = 'Invalid password. Please try again.';
  } else if (text.includes('not found') || text.includes('no offline user')) {
    message = 'Account not found on this PC. Please login online first.';
  } else if (text.includes('abort') || text.includes('cancel') || text.includes('request')) {
    message = 'Connection timed out and no offline data found.';
  } else {
    message = raw || 'Unknown login error';
  }
  return { type: 'error', message };
}
