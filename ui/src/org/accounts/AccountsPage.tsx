import { useCallback, useEffect, useState, type FormEvent } from 'react';
import type { Account, NewAccountArgs } from '../../lib/commands';
import { askConfirm } from '../../lib/dialogs';
import { addAccount, listAccounts, resetAccountPassword, updateAccount } from '../api';
import { useAuth } from '../AuthProvider';
import './Accounts.css';

const blankAccount: NewAccountArgs = { name: '', login: '', password: '', confirm: '', role: '', owner: false };

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The people who sign in at this computer, kept by the program in the
// per-user files. Only an owner may change them; the program checks that and
// every rule (password length, the last owner), the screen shows its answers.
export default function AccountsPage() {
  const { mode, userData } = useAuth();
  const [accounts, setAccounts] = useState<Account[]>([]);
  const [roles, setRoles] = useState<string[]>([]);
  const [refused, setRefused] = useState<string | null>(null);
  const [status, setStatus] = useState<{ text: string; failed: boolean } | null>(null);
  const [draft, setDraft] = useState<NewAccountArgs>(blankAccount);
  const [busy, setBusy] = useState(false);
  const [resetting, setResetting] = useState<Account | null>(null);

  const load = useCallback(async () => {
    try {
      const answer = await listAccounts();
      setAccounts(answer.accounts);
      setRoles(answer.roles);
      setDraft((current) => (current.role === '' ? { ...current, role: answer.roles[answer.roles.length - 1] ?? '' } : current));
      setRefused(null);
    } catch (error) {
      setRefused(messageOf(error));
    }
  }, []);

  useEffect(() => {
    if (mode === 'local') void load();
  }, [mode, load]);

  const report = (text: string, failed = false) => setStatus({ text, failed });

  const add = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setBusy(true);
    setStatus(null);
    try {
      const added = await addAccount(draft);
      setDraft({ ...blankAccount, role: draft.role });
      report(`Account ${added.login} added.`);
      await load();
    } catch (error) {
      report(messageOf(error), true);
    } finally {
      setBusy(false);
    }
  };

  const change = async (account: Account, patch: Partial<Pick<Account, 'name' | 'role' | 'owner' | 'disabled'>>) => {
    setStatus(null);
    try {
      const updated = await updateAccount({ login: account.login, ...patch });
      setAccounts((list) => list.map((a) => (a.login === updated.login ? updated : a)));
      report(`Account ${updated.login} saved.`);
    } catch (error) {
      report(messageOf(error), true);
    }
  };

  const toggleDisabled = async (account: Account) => {
    if (!account.disabled && !(await askConfirm(`Disable ${account.login}? It can no longer sign in.`))) return;
    await change(account, { disabled: !account.disabled });
  };

  if (mode !== 'local') {
    return (
      <div className="tv-accounts-page">
        <h2 className="tv-accounts-title">Sign-in Accounts</h2>
        <p className="tv-accounts-note">This program signs in through the cloud: its accounts are kept there.</p>
      </div>
    );
  }

  return (
    <div className="tv-accounts-page">
      <h2 className="tv-accounts-title">Sign-in Accounts</h2>
      <p className="tv-accounts-note">
        The people who sign in at this computer. Five wrong passwords in a row make a login wait 30 seconds. A forgotten
        owner password is set again on this computer with <code>tradevane reset-password &lt;login&gt;</code>.
      </p>
      {refused ? (
        <p className="tv-accounts-status is-failed" role="alert">
          {refused}
        </p>
      ) : (
        <>
          <table className="tv-accounts-table">
            <thead>
              <tr>
                <th>Name</th>
                <th>Login</th>
                <th>Role</th>
                <th>Owner</th>
                <th>Status</th>
                <th>Created</th>
                <th>Actions</th>
              </tr>
            </thead>
            <tbody>
              {accounts.map((account) => (
                <tr key={account.login} className={account.disabled ? 'is-disabled' : undefined}>
                  <td>
                    {account.name}
                    {account.login === userData?.login && <span className="tv-accounts-you"> (you)</span>}
                  </td>
                  <td>{account.login}</td>
                  <td>
                    <select
                      aria-label={`Role of ${account.login}`}
                      value={account.role}
                      onChange={(e) => void change(account, { role: e.target.value })}
                    >
                      {!roles.includes(account.role) && <option value={account.role}>{account.role}</option>}
                      {roles.map((role) => (
                        <option key={role} value={role}>
                          {role}
                        </option>
                      ))}
                    </select>
                  </td>
                  <td>
                    <input
                      type="checkbox"
                      aria-label={`${account.login} is an owner`}
                      checked={account.owner}
                      onChange={(e) => void change(account, { owner: e.target.checked })}
                    />
                  </td>
                  <td>
                    <span className={account.disabled ? 'tv-accounts-badge is-off' : 'tv-accounts-badge'}>
                      {account.disabled ? 'Disabled' : 'Active'}
                    </span>
                  </td>
                  <td>{account.createdAt.slice(0, 10)}</td>
                  <td className="tv-accounts-actions">
                    <button type="button" onClick={() => void toggleDisabled(account)}>
                      {account.disabled ? 'Enable' : 'Disable'}
                    </button>
                    <button type="button" onClick={() => setResetting(account)}>
                      Reset password
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>

          <form className="tv-accounts-form" onSubmit={add} aria-label="Add an account">
            <h5>Add an account</h5>
            <label>
              <span>Name</span>
              <input value={draft.name} onChange={(e) => setDraft({ ...draft, name: e.target.value })} />
            </label>
            <label>
              <span>Login</span>
              <input
                value={draft.login}
                autoComplete="off"
                onChange={(e) => setDraft({ ...draft, login: e.target.value })}
              />
            </label>
            <label>
              <span>Password</span>
              <input
                type="password"
                autoComplete="new-password"
                value={draft.password}
                onChange={(e) => setDraft({ ...draft, password: e.target.value })}
              />
            </label>
            <label>
              <span>Password again</span>
              <input
                type="password"
                autoComplete="new-password"
                value={draft.confirm}
                onChange={(e) => setDraft({ ...draft, confirm: e.target.value })}
              />
            </label>
            <label>
              <span>Role</span>
              <select value={draft.role} onChange={(e) => setDraft({ ...draft, role: e.target.value })}>
                {roles.map((role) => (
                  <option key={role} value={role}>
                    {role}
                  </option>
                ))}
              </select>
            </label>
            <label className="tv-accounts-check">
              <input
                type="checkbox"
                checked={draft.owner ?? false}
                onChange={(e) => setDraft({ ...draft, owner: e.target.checked })}
              />{' '}
              Owner (manages accounts)
            </label>
            <button type="submit" className="is-accent" disabled={busy}>
              {busy ? 'Adding...' : 'Add Account'}
            </button>
          </form>
        </>
      )}
      {status && (
        <p role="status" className={status.failed ? 'tv-accounts-status is-failed' : 'tv-accounts-status'}>
          {status.text}
        </p>
      )}
      {resetting && (
        <ResetPasswordDialog
          account={resetting}
          onClose={(done) => {
            setResetting(null);
            if (done) report(`The password of ${resetting.login} is changed.`);
          }}
        />
      )}
    </div>
  );
}

function ResetPasswordDialog({ account, onClose }: { account: Account; onClose: (done: boolean) => void }) {
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [problem, setProblem] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setBusy(true);
    try {
      await resetAccountPassword(account.login, password, confirm);
      onClose(true);
    } catch (error) {
      setProblem(messageOf(error));
      setBusy(false);
    }
  };

  return (
    <div className="tv-dialog-backdrop">
      <form className="tv-dialog tv-accounts-reset" role="dialog" aria-modal="true" aria-label="Reset password" onSubmit={submit}>
        <h5 className="tv-dialog-title">New password for {account.login}</h5>
        <label className="tv-dialog-label">
          Password
          <input
            className="tv-dialog-input"
            type="password"
            autoFocus
            autoComplete="new-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        <label className="tv-dialog-label">
          Password again
          <input
            className="tv-dialog-input"
            type="password"
            autoComplete="new-password"
            value={confirm}
            onChange={(e) => setConfirm(e.target.value)}
          />
        </label>
        {problem && (
          <p className="tv-accounts-status is-failed" role="alert">
            {problem}
          </p>
        )}
        <div className="tv-dialog-buttons">
          <button type="submit" className="tv-dialog-ok" disabled={busy}>
            Set password
          </button>
          <button type="button" className="tv-dialog-cancel" onClick={() => onClose(false)}>
            Cancel
          </button>
        </div>
      </form>
    </div>
  );
}
