import { useEffect, useState } from 'react';
import type { AppInfo } from '../lib/commands';
import { readAppInfo } from './api';

// Build settings the program reports about itself (the support telephone
// number is set when the program is built, not in the pages).

let pending: Promise<AppInfo> | null = null;

export function loadAppInfo(): Promise<AppInfo> {
  if (pending === null) {
    pending = readAppInfo().catch((error: unknown) => {
      console.error('App Info Error:', error);
      pending = null; // try again on the next screen
      return { productName: '', version: '', supportPhone: '', makerCredit: '', makerWeb: '', makerPhone: '' };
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
