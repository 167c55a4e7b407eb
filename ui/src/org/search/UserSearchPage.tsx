import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import type { PartyCard } from '../../lib/commands';
import { formatCents } from '../../lib/money';
import { searchParties } from '../api';
import './search.css';

const SEARCH_DELAY_MS = 300;

const or = (value: string | null, fallback: string) => (value && value.trim() !== '' ? value : fallback);

// The master directory: parties found by any contact field, each card with
// the balance of one linked account and jumps to its invoices, ledger and
// rentals.
export default function UserSearchPage() {
  const navigate = useNavigate();
  const [text, setText] = useState('');
  const [cards, setCards] = useState<PartyCard[]>([]);
  const [searching, setSearching] = useState(false);
  const [searched, setSearched] = useState('');
  const latest = useRef(0);

  useEffect(() => {
    const mine = ++latest.current;
    if (text.trim() === '') {
      setCards([]);
      setSearched('');
      setSearching(false);
      return undefined;
    }
    const timer = window.setTimeout(() => {
      setSearching(true);
      searchParties(text)
        .then((found) => {
          if (mine !== latest.current) return;
          setCards(found);
          setSearched(text);
        })
        .catch((error: unknown) => {
          if (mine !== latest.current) return;
          console.error('Search Error:', error);
          setCards([]);
          setSearched(text);
        })
        .finally(() => mine === latest.current && setSearching(false));
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [text]);

  return (
    <div className="tv-search-page">
      <div className="tv-search-header">
        <button type="button" className="tv-search-back" onClick={() => navigate(-1)}>
          <i className="fas fa-arrow-left" aria-hidden="true" /> DASHBOARD
        </button>
        <div className="tv-search-heading">
          <div className="tv-search-title">Master Directory</div>
          <div className="tv-search-sub">Pro View: Detailed User Profiles</div>
        </div>
      </div>

      <div className="tv-search-box">
        <i className="fas fa-search" aria-hidden="true" />
        <input
          type="search"
          placeholder="Search by Name, CNIC, Phone, City..."
          value={text}
          onChange={(e) => setText(e.target.value)}
          autoFocus
        />
        {searching && <span className="spinner-border spinner-border-sm" aria-label="Searching" />}
      </div>

      {!searching && cards.length === 0 && text !== '' && searched !== '' && (
        <div className="tv-search-none">No user found matching "{text}"</div>
      )}

      <div className="tv-search-cards">
        {cards.map((card) => (
          <div key={`${card.id}-${card.account_id ?? 'none'}`} className="tv-search-card" data-testid="party-card">
            <div className="tv-search-card-head">
              <div className="tv-search-avatar">{(card.name.trim()[0] ?? '?').toUpperCase()}</div>
              <div className="tv-search-who">
                <div className="tv-search-name">{card.name}</div>
                <div className="tv-search-job">{or(card.job_title, 'General Account')}</div>
              </div>
              <span className={`tv-search-state ${card.is_active ? 'tv-search-active' : 'tv-search-inactive'}`}>
                {card.is_active ? 'ACTIVE' : 'INACTIVE'}
              </span>
              <span className="tv-search-id">ID: #{card.id}</span>
            </div>
            <div className="tv-search-fields">
              <div>
                <div className="tv-search-label">CONTACT NUMBERS</div>
                <div>{or(card.mobile, 'No Mobile')}</div>
                <div>{or(card.phone, 'No Landline')}</div>
                <div className="tv-search-label">EMAIL ADDRESS</div>
                <div>{or(card.email, 'N/A')}</div>
                <div className="tv-search-label">IDENTITY (CNIC)</div>
                <div>{or(card.cnic, 'Not Registered')}</div>
              </div>
              <div>
                <div className="tv-search-label">LOCATION</div>
                <div>{or(card.address_line1, 'No Address')}</div>
                <div>{or(card.city, 'City')}</div>
                <div className="tv-search-label">ACCOUNT BALANCE</div>
                <div className="tv-search-balance" data-testid="party-balance">
                  {card.balance === null ? 'No Account Linked' : formatCents(card.balance)}
                </div>
                <div className="tv-search-label">MEMBER SINCE</div>
                {/* The parties' table keeps no creation time. */}
                <div className="tv-search-muted">Not recorded</div>
              </div>
            </div>
            <div className="tv-search-actions">
              <button type="button" onClick={() => navigate(`/invoices?customer=${encodeURIComponent(card.name)}`)}>
                <i className="fas fa-file-invoice" aria-hidden="true" /> INVOICES
              </button>
              <button type="button" disabled={card.account_id === null} onClick={() => navigate(`/ledger-detail/${card.account_id}`)}>
                <i className="fas fa-book" aria-hidden="true" /> LEDGER
              </button>
              <button type="button" onClick={() => navigate(`/rental-reports/${card.id}`)}>
                <i className="fas fa-key" aria-hidden="true" /> RENTALS
              </button>
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
