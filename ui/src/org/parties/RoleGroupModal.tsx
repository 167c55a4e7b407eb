import { useState, type FormEvent } from 'react';
import type { PartyType } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Button, Field } from '../../lib/kit';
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
        <Field label="Category" id="group-type">
          <select
            className="tv-kit-input"
            value={type}
            onChange={(e) => setType(e.target.value as PartyType)}
          >
            {PARTY_TYPES.map((t) => (
              <option key={t} value={t}>
                {t.charAt(0).toUpperCase() + t.slice(1)}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Group Name" id="group-name">
          <input type="text" className="tv-kit-input" required value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Button type="submit" tone="primary" full disabled={saving}>
          Save Group
        </Button>
        <Button full className="tv-party-close" onClick={onHide} disabled={saving}>
          Cancel
        </Button>
      </form>
    </PartyModal>
  );
}
