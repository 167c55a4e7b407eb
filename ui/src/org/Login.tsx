import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import ToastAlert from '../lib/ToastAlert';
import { useAuth } from './AuthProvider';
import { loginErrorToast, loginSuccessToast, type LoginToast } from './loginMessages';
import ShopSetup from './ShopSetup';
import './Login.css';

export default function Login() {
  const { isAuthenticated, needsSetup } = useAuth();
  // A shop without a cloud and without any account starts by being set up.
  if (needsSetup && !isAuthenticated) return <ShopSetup />;
  return <LoginCard />;
}

function LoginCard() {
  const { login, mode } = useAuth();
  // This computer's accounts may be plain names ("sana") as well as e-mails.
  const local = mode === 'local';
  const navigate = useNavigate();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState(false);
  const [toast, setToast] = useState<LoginToast>({ type: 'success', message: '' });
  const moveOn = useRef<number | undefined>(undefined);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      window.clearTimeout(moveOn.current);
    };
  }, []);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    // Cleared first, so the same outcome twice in a row shows again.
    setToast((current) => ({ ...current, message: '' }));
    setBusy(true);
    try {
      const result = await login(email.trim(), password);
      if (!mounted.current) return;
      setToast(loginSuccessToast(result));
      // Stays busy until the screen changes: the login is done.
      moveOn.current = window.setTimeout(() => navigate('/pos'), 1000);
    } catch (error) {
      console.error('Login Error Catch:', error);
      if (!mounted.current) return;
      setToast(loginErrorToast(error));
      setBusy(false);
    }
  };

  return (
    <div className="tv-login-page">
      <ToastAlert type={toast.type} message={toast.message} duration={3000} />
      <form className="tv-login-card" onSubmit={submit}>
        <img className="tv-login-logo" src="/nk_logo.png" alt="NK" width={150} />
        <div className="tv-login-field">
          <i className="fa-solid fa-user tv-login-icon" aria-hidden="true" />
          <input
            type={local ? 'text' : 'email'}
            name="email"
            placeholder={local ? 'Email or login' : 'Email'}
            aria-label={local ? 'Email or login' : 'Email'}
            autoComplete="username"
            required
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
        </div>
        <div className="tv-login-field">
          <i className="fa-solid fa-lock tv-login-icon" aria-hidden="true" />
          <input
            type={showPassword ? 'text' : 'password'}
            name="password"
            placeholder="Password"
            aria-label="Password"
            autoComplete="current-password"
            required
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <button
            type="button"
            className="tv-login-eye"
            aria-label={showPassword ? 'Hide password' : 'Show password'}
            onClick={() => setShowPassword((shown) => !shown)}
          >
            <i className={`fa-solid ${showPassword ? 'fa-eye-slash' : 'fa-eye'}`} aria-hidden="true" />
          </button>
        </div>
        <button type="submit" className="tv-login-submit" disabled={busy}>
          {busy ? 'Logging in...' : 'Login'}
        </button>
        <div className="tv-login-footer">NK - Tradevane V1.0.0</div>
      </form>
    </div>
  );
}
