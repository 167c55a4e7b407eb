import { useEffect, useState, type FormEvent } from 'react';
import type { HeadOfficeSettings, HeadOfficeStatus } from '../lib/commands';
import { readHeadOfficeSettings, readPassStatus, saveHeadOfficeSettings, testHeadOffice } from './api';
import './HeadOfficePage.css';

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

interface Draft {
  url: string;
  password: string;
  tillName: string;
  afterSale: boolean;
}

function lastPassText(status: HeadOfficeStatus | null): string {
  const last = status?.last;
  if (!last) return 'No pass yet in this run.';
  const when = last.endedAt.replace('T', ' ').replace('Z', ' UTC');
  if (last.outcome === 'ok') {
    return `Pass ${last.passNo} ended ${when}: ${last.sent} rows sent, ${last.received} received.`;
  }
  return `Pass ${last.passNo} ended ${when}: ${last.error || last.outcome}`;
}

// This till's head office: its address, the password kept for it, the till's
// name, and a pass shortly after each sale. The program checks every rule
// (a postgresql:// address, TLS off this computer) and keeps the password in
// its own file; the screen only shows what it answers.
export default function HeadOfficePage() {
  const [settings, setSettings] = useState<HeadOfficeSettings | null>(null);
  const [passStatus, setPassStatus] = useState<HeadOfficeStatus | null>(null);
  const [draft, setDraft] = useState<Draft>({ url: '', password: '', tillName: '', afterSale: false });
  const [notice, setNotice] = useState<{ text: string; failed: boolean } | null>(null);
  const [busy, setBusy] = useState(false);

  const show = (loaded: HeadOfficeSettings) => {
    setSettings(loaded);
    setDraft({ url: loaded.url, password: '', tillName: loaded.tillName, afterSale: loaded.afterSale });
  };

  useEffect(() => {
    readHeadOfficeSettings()
      .then(show)
      .catch((error) => setNotice({ text: messageOf(error), failed: true }));
    readPassStatus()
      .then(setPassStatus)
      .catch(() => setPassStatus(null));
  }, []);

  const test = async () => {
    setBusy(true);
    setNotice(null);
    try {
      const report = await testHeadOffice(draft.url, draft.password);
      setNotice({ text: report.message, failed: false });
    } catch (error) {
      setNotice({ text: messageOf(error), failed: true });
    } finally {
      setBusy(false);
    }
  };

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setBusy(true);
    setNotice(null);
    try {
      const saved = await saveHeadOfficeSettings({
        url: draft.url,
        password: draft.password === '' ? null : draft.password,
        tillName: draft.tillName,
        afterSale: draft.afterSale,
      });
      show(saved);
      setNotice({ text: saved.configured ? 'Head office settings saved.' : 'No head office: this till works on its own.', failed: false });
    } catch (error) {
      setNotice({ text: messageOf(error), failed: true });
    } finally {
      setBusy(false);
    }
  };

  if (!settings) {
    return (
      <div className="tv-head-office">
        <h2 className="tv-head-office-title">Head Office</h2>
        {notice && <p className="tv-head-office-notice is-failed">{notice.text}</p>}
      </div>
    );
  }

  return (
    <div className="tv-head-office">
      <h2 className="tv-head-office-title">Head Office</h2>
      <p className="tv-head-office-lead">
        Every till sells on its own and sends its sales to the head office, a PostgreSQL database, whenever it can
        reach it; prices, parties and the other tills' stock come back the same way.
      </p>
      <form className="tv-head-office-form" onSubmit={save}>
        <label>
          Head office address
          <input
            name="url"
            value={draft.url}
            placeholder="postgresql://user@host/database?sslmode=verify-full"
            autoComplete="off"
            spellCheck={false}
            onChange={(e) => setDraft({ ...draft, url: e.target.value })}
          />
        </label>
        <label>
          Password
          <input
            name="password"
            type="password"
            value={draft.password}
            placeholder={settings.hasPassword ? 'kept for this address (type to replace)' : ''}
            autoComplete="new-password"
            onChange={(e) => setDraft({ ...draft, password: e.target.value })}
          />
        </label>
        <label>
          Till name
          <input name="tillName" value={draft.tillName} onChange={(e) => setDraft({ ...draft, tillName: e.target.value })} />
        </label>
        <label className="tv-head-office-check">
          <input
            type="checkbox"
            name="afterSale"
            checked={draft.afterSale}
            onChange={(e) => setDraft({ ...draft, afterSale: e.target.checked })}
          />
          Sync shortly after each sale
        </label>
        <div className="tv-head-office-buttons">
          <button type="button" disabled={busy || draft.url.trim() === ''} onClick={() => void test()}>
            Test connection
          </button>
          <button type="submit" disabled={busy}>
            Save
          </button>
        </div>
      </form>
      {notice && (
        <p className={`tv-head-office-notice ${notice.failed ? 'is-failed' : 'is-ok'}`} role="status">
          {notice.text}
        </p>
      )}
      <dl className="tv-head-office-facts">
        <dt>Till id</dt>
        <dd data-testid="till-id">{settings.tillId}</dd>
        <dt>Till number</dt>
        <dd data-testid="till-no">
          {settings.tillNo ?? 'none yet: the head office numbers this till at its first connection'}
        </dd>
        <dt>Last pass</dt>
        <dd>{lastPassText(passStatus)}</dd>
      </dl>
    </div>
  );
}
