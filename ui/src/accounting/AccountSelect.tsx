import { useEffect, useRef, useState } from 'react';
import type { PostingAccount } from '../lib/commands';
import { postingAccounts } from './api';

// A posting-account choice over a chart of any size: a search field narrows
// the accounts the core offers (the first 50 matches), and a choice lists
// them. The chosen account stays listed whatever the search says.

const SEARCH_DELAY_MS = 150;
const OFFERED = 50;

interface AccountSelectProps {
  value: PostingAccount | null;
  onChange: (account: PostingAccount | null) => void;
  order: 'code' | 'name';
  cashOrBank?: boolean;
  placeholder: string; // the first, empty option
  searchPlaceholder: string;
  label: (account: PostingAccount) => string;
  ariaLabel: string;
  // Shown as the only, disabled option when the book has no such account.
  noneText?: string;
  // Bumped by the screen after a posting, so the offered list is read again.
  reload?: number;
}

export default function AccountSelect({
  value,
  onChange,
  order,
  cashOrBank = false,
  placeholder,
  searchPlaceholder,
  label,
  ariaLabel,
  noneText,
  reload = 0,
}: AccountSelectProps) {
  const [search, setSearch] = useState('');
  const [offered, setOffered] = useState<PostingAccount[]>([]);
  const [total, setTotal] = useState(0);
  const [loaded, setLoaded] = useState(false);
  const latest = useRef(0);

  useEffect(() => {
    const mine = ++latest.current;
    const timer = window.setTimeout(() => {
      postingAccounts(search.trim(), order, cashOrBank, OFFERED)
        .then((page) => {
          if (mine !== latest.current) return;
          setOffered(page.rows);
          setTotal(page.total);
          setLoaded(true);
        })
        .catch((error: unknown) => console.error('Account List Error:', error));
    }, search === '' ? 0 : SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search, order, cashOrBank, reload]);

  const listed = value && !offered.some((a) => a.id === value.id) ? [value, ...offered] : offered;
  const none = loaded && search.trim() === '' && total === 0 && !value;

  return (
    <div className="tv-book-pick">
      <input
        type="search"
        className="tv-book-input"
        placeholder={searchPlaceholder}
        aria-label={`${ariaLabel} search`}
        value={search}
        onChange={(event) => setSearch(event.target.value)}
      />
      <select
        className="tv-book-input"
        aria-label={ariaLabel}
        value={value ? String(value.id) : '0'}
        onChange={(event) => {
          const id = Number(event.target.value);
          onChange(listed.find((a) => a.id === id) ?? null);
        }}
      >
        {none && noneText ? (
          <option value="0" disabled>
            {noneText}
          </option>
        ) : (
          <option value="0">{placeholder}</option>
        )}
        {listed.map((account) => (
          <option key={account.id} value={String(account.id)}>
            {label(account)}
          </option>
        ))}
        {total > offered.length && (
          <option value="-1" disabled>
            {`… ${total - offered.length} more: narrow the search`}
          </option>
        )}
      </select>
    </div>
  );
}
