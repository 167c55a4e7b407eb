import { useEffect, useRef, useState } from 'react';
import type { AccountType, ChartRow, GroupChoice, PartyChoice } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Modal } from '../../lib/kit';
import { addAccount, groupChoices, partyChoices } from '../api';

// "Manage Account": a new root or child account, optionally linked to a party.

export interface AccountForm {
  linked: boolean;
  parentId: number | null;
  code: string;
  name: string;
  partyId: number | null;
  type: AccountType;
  opening: string;
  isGroup: boolean;
}

export const EMPTY_FORM: AccountForm = {
  linked: false,
  parentId: null,
  code: '',
  name: '',
  partyId: null,
  type: 'asset',
  opening: '0',
  isGroup: false,
};

const TYPES: { value: AccountType; label: string }[] = [
  { value: 'asset', label: 'Asset' },
  { value: 'liability', label: 'Liability' },
  { value: 'equity', label: 'Equity' },
  { value: 'income', label: 'Income' },
  { value: 'expense', label: 'Expense' },
];

const SEARCH_DELAY_MS = 200;

interface AccountDialogProps {
  initial: AccountForm;
  onClose: (form: AccountForm) => void;
  onSaved: (account: ChartRow) => void;
}

export default function AccountDialog({ initial, onClose, onSaved }: AccountDialogProps) {
  const [form, setForm] = useState<AccountForm>(initial);
  const [groups, setGroups] = useState<GroupChoice[]>([]);
  const [parties, setParties] = useState<PartyChoice[]>([]);
  const [partySearch, setPartySearch] = useState('');
  const [saving, setSaving] = useState(false);
  const latestParties = useRef(0);
  const set = <K extends keyof AccountForm>(key: K, value: AccountForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  useEffect(() => {
    groupChoices()
      .then(setGroups)
      .catch((error: unknown) => console.error('Group List Error:', error));
  }, []);

  // The parties are read when the dialog opens and as the search changes.
  useEffect(() => {
    const mine = ++latestParties.current;
    const timer = window.setTimeout(() => {
      partyChoices(partySearch.trim())
        .then((found) => {
          if (mine === latestParties.current) setParties(found);
        })
        .catch((error: unknown) => console.error('User Fetch Error:', error));
    }, partySearch === '' ? 0 : SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [partySearch]);

  const chosenParty = parties.find((p) => p.id === form.partyId);

  const save = async () => {
    setSaving(true);
    try {
      const saved = await addAccount({
        parentId: form.parentId,
        name: form.name,
        code: form.code,
        type: form.type,
        openingBalance: form.opening,
        isGroup: form.isGroup,
        userId: form.linked ? form.partyId : null,
      });
      onSaved(saved);
    } catch (error) {
      // The dialog stays open with what was typed.
      await showMessage(error instanceof Error ? error.message : String(error));
    } finally {
      setSaving(false);
    }
  };

  return (
    // Escape does not close it: only the close button does, as before.
    <Modal title="Manage Account" width={480} onClose={() => onClose(form)} closeOnEscape={false} className="tv-book-modal">
      <label className="form-check form-switch tv-book-switch">
        <input
          type="checkbox"
          className="form-check-input"
          checked={form.linked}
          onChange={(e) => setForm((f) => ({ ...f, linked: e.target.checked, name: '', partyId: null }))}
        />
        <span className="form-check-label">Link to System User?</span>
      </label>

      <label className="tv-book-label" htmlFor="account-parent">
        Parent Group (Category)
      </label>
      <select
        id="account-parent"
        className="tv-book-input"
        value={form.parentId === null ? '' : String(form.parentId)}
        onChange={(e) => set('parentId', e.target.value === '' ? null : Number(e.target.value))}
      >
        <option value="">None (Root)</option>
        {groups.map((g) => (
          <option key={g.id} value={String(g.id)}>
            {'\u00a0'.repeat(g.depth * 3) + g.name}
          </option>
        ))}
      </select>

      <label className="tv-book-label" htmlFor="account-code">
        Code
      </label>
      <input id="account-code" className="tv-book-input" value={form.code} onChange={(e) => set('code', e.target.value)} />

      <label className="tv-book-label" htmlFor="account-name">
        Name
      </label>
      {form.linked ? (
        <div className="tv-book-pick">
          <input
            type="search"
            className="tv-book-input"
            placeholder="Find a user..."
            aria-label="User search"
            value={partySearch}
            onChange={(e) => setPartySearch(e.target.value)}
          />
          <select
            id="account-name"
            className="tv-book-input"
            value={form.partyId === null ? '' : String(form.partyId)}
            onChange={(e) => {
              const party = parties.find((p) => String(p.id) === e.target.value);
              setForm((f) => ({ ...f, partyId: party?.id ?? null, name: party?.name ?? '' }));
            }}
          >
            <option value="">-- Select User --</option>
            {form.partyId !== null && !chosenParty && <option value={String(form.partyId)}>{form.name}</option>}
            {parties.map((p) => (
              <option key={p.id} value={String(p.id)}>
                {p.name}
              </option>
            ))}
          </select>
        </div>
      ) : (
        <input id="account-name" className="tv-book-input" value={form.name} onChange={(e) => set('name', e.target.value)} />
      )}

      <label className="tv-book-label" htmlFor="account-type">
        Type
      </label>
      <select id="account-type" className="tv-book-input" value={form.type} onChange={(e) => set('type', e.target.value as AccountType)}>
        {TYPES.map((t) => (
          <option key={t.value} value={t.value}>
            {t.label}
          </option>
        ))}
      </select>

      <label className="tv-book-label" htmlFor="account-opening">
        Opening Balance
      </label>
      <input
        id="account-opening"
        type="number"
        step="0.01"
        className="tv-book-input tv-book-amount"
        value={form.opening}
        onChange={(e) => set('opening', e.target.value)}
      />

      <label className="form-check form-switch tv-book-switch">
        <input type="checkbox" className="form-check-input" checked={form.isGroup} onChange={(e) => set('isGroup', e.target.checked)} />
        <span className="form-check-label">Is Group?</span>
      </label>

      <button type="button" className="tv-book-btn tv-book-btn-primary tv-book-wide" disabled={saving} onClick={() => void save()}>
        {saving && <span className="spinner-border spinner-border-sm" aria-hidden="true" />} SAVE ACCOUNT
      </button>
    </Modal>
  );
}
