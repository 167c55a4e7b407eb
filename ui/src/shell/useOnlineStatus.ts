import { useSyncExternalStore } from 'react';

function subscribe(onChange: () => void): () => void {
  window.addEventListener('online', onChange);
  window.addEventListener('offline', onChange);
  return () => {
    window.removeEventListener('online', onChange);
    window.removeEventListener('offline', onChange);
  };
}

const readOnline = () => navigator.onLine;

// The operating system's online flag, followed through the window's online and
// offline notifications. React reads the flag again once it has subscribed, so
// a change between the first drawing and the subscription is not missed.
export function useOnlineStatus(): boolean {
  return useSyncExternalStore(subscribe, readOnline);
}
