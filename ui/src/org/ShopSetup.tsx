import { useRef, useState, type FormEvent } from 'react';
import ToastAlert from '../lib/ToastAlert';
import type { ShopSetupArgs } from '../lib/commands';
import { useAuth } from './AuthProvider';
import type { LoginToast } from './loginMessages';
import './Login.css';

const empty: ShopSetupArgs = {
  shopName: '',
  ownerName: '',
  email: '',
  password: '',
  confirm: '',
  branchName: '',
  branchCode: '',
};

const fields: { key: keyof ShopSetupArgs; label: string; icon: string; type: string; autoComplete: string }[] = [
  { key: 'shopName', label: "Shop's name", icon: 'fa-store', type: 'text', autoComplete: 'organization' },
  { key: 'ownerName', label: "Owner's name", icon: 'fa-user', type: 'text', autoComplete: 'name' },
  { key: 'email', label: "Owner's e-mail (the login)", icon: 'fa-at', type: 'email', autoComplete: 'username' },
  { key: 'password', label: 'Password (at least 8 characters)', icon: 'fa-lock', type: 'password', autoComplete: 'new-password' },
  { key: 'confirm', label: 'Password again', icon: 'fa-lock', type: 'password', autoComplete: 'new-password' },
  { key: 'branchName', label: "First branch's name", icon: 'fa-shop', type: 'text', autoComplete: 'off' },
  { key: 'branchCode', label: 'Branch code, e.g. MAIN', icon: 'fa-hashtag', type: 'text', autoComplete: 'off' },
];

// The first start of a shop that runs on this computer alone: the shop, its
// owner's account and its first branch in one go. The program checks every
// field and writes nothing when one is wrong; its message shows here.
export default function ShopSetup() {
  const { setup } = useAuth();
  const [form, setForm] = useState<ShopSetupArgs>(empty);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState('');
  const [toast, setToast] = useState<LoginToast>({ type: 'success', message: '' });
  const done = useRef(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy || done.current) return;
    setProblem('');
    setBusy(true);
    try {
      await setup(form);
      done.current = true;
      setToast({ type: 'success', message: 'Shop set up. Welcome!' });
      // A fresh start of the page, so every screen reads the new shop and branch.
      window.setTimeout(() => window.location.assign('/pos'), 1000);
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      console.error('Set-up Error:', error);
      // Shown under the fields, which keep what was typed.
      setProblem(message);
      setBusy(false);
    }
  };

  return (
    <div className="tv-login-page is-setup">
      <ToastAlert type={toast.type} message={toast.message} duration={3000} />
      <form className="tv-login-card tv-setup-card" onSubmit={submit} aria-label="Set up this shop">
        <img className="tv-login-logo" src="/nk_logo.png" alt="NK" width={96} />
        <h1 className="tv-setup-title">Set up this shop</h1>
        <p className="tv-setup-note">
          This computer keeps the shop and its sign-in accounts. No cloud and no server are needed.
        </p>
        {fields.map((field) => (
          <div className="tv-login-field" key={field.key}>
            <i className={`fa-solid ${field.icon} tv-login-icon`} aria-hidden="true" />
            <input
              type={field.type}
              name={field.key}
              placeholder={field.label}
              aria-label={field.label}
              autoComplete={field.autoComplete}
              value={form[field.key]}
              onChange={(e) => setForm((current) => ({ ...current, [field.key]: e.target.value }))}
            />
          </div>
        ))}
        {problem && (
          <div className="tv-setup-problem" role="alert">
            {problem}
          </div>
        )}
        <button type="submit" className="tv-login-submit" disabled={busy}>
          {busy ? 'Setting up...' : 'Set up and sign in'}
        </button>
        <div className="tv-login-footer">NK - Tradevane V1.0.0</div>
      </form>
    </div>
  );
}
