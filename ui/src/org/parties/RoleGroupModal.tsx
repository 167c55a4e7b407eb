import { useState, type FormEvent } from 'react';
import type { PartyType } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { savePartyGroup } from '../api';
import PartyModal from './PartyModal';
import { PARTY_TYPES, partySaveError, type StoredGroup } from './partyRules';

interface RoleGroupModalProps {
  show: boolean;
  onHide: () => void;
  onRoleAdded: () => void;
  editRole: StoredGroup | null;
}

// The group dialog; drawn afresh each time it opens.
export default function RoleGroupModal(props: RoleGroupModalProps) {
  if (!props.show) return null;
  return <GroupEntry {...props} />;
}

function GroupEntry({ onHide, onRoleAdded, editRole }: RoleGroupModalProps) {
  const [name, setName] = useState(editRole?.name ?? '');
  const [type, setType] = useState<PartyType>(editRole?.company_id ?? 'employee');
  const [saving, setSaving] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    try {
      await savePartyGroup({ id: editRole?.id ?? null, name, company_id: type });
      onRoleAdded();
      onHide();
    } catch (error) {
      console.error('Failed to save group:', error);
      setSaving(false);
      await showMessage(partySaveError(error));
    }
  };

  return (
    <PartyModal title="Manage Group" size="md">
      <form onSubmit={(e) => void submit(e)}>
        <div className="tv-party-field">
          <label htmlFor="group-type" className="tv-party-label">
            Category
          </label>
          <select
            id="group-type"
            className="tv-party-input"
            value={type}
            onChange={(e) => setType(e.target.value as PartyType)}
          >
            {PARTY_TYPES.map((t) => (
              <option key={t} value={t}>
                {t.charAt(0).toUpperCase() + t.slice(1)}
              </option>
            ))}
          </select>
        </div>
        <div className="tv-party-field">
          <label htmlFor="group-name" className="tv-party-label">
            Group Name
          </label>
          <input
            id="group-name"
            type="text"
            className="tv-party-input"
            required
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </div>
        <button type="submit" className="tv-party-button is-accent is-full" disabled={saving}>
          Save Group
        </button>
        <button type="button" className="tv-party-button is-full tv-party-close" onClick={onHide} disabled={saving}>
          Cancel
        </button>
      </form>
    </PartyModal>
  );
}
