import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from './AuthProvider';

export default function Logout() {
  const { logout } = useAuth();
  const navigate = useNavigate();

  useEffect(() => {
    let live = true;
    logout()
      .then(() => {
        // Replacing the entry keeps Back from logging out a second time.
        if (live) navigate('/login', { replace: true });
      })
      .catch((error: unknown) => console.error('Logout failed:', error));
    return () => {
      live = false;
    };
  }, [logout, navigate]);

  return <div className="p-3">Logging out...</div>;
}
