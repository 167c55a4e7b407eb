import { useEffect, useState } from 'react';
import { invoke } from '../lib/invoke';

// Build settings the program reports about itself (the support telephone
// number is set when the program is built, not in the pages).
export interface AppInfo {
  supportPhone: string;
}

let pending: Promise<AppInfo> | null = null;

export function loadAppInfo(): Promise<AppInfo> {
  if (pending === null) {
    pending = invoke<AppInfo>('app.info').catch((error: unknown) => {
      console.error('App Info Error:', error);
      pending = null; // try again on the next screen
      return { supportPhone: '' };
    });
  }
  return pending;
}

export function useSupportPhone(): string {
  const [phone, setPhone] = useState('');
  useEffect(() => {
    let live = true;
    void loadAppInfo().then((info) => {
      if (live) setPhone(info.supportPhone ?? '');
    });
    return () => {
      live = false;
    };
  }, []);
  return phone;
}
