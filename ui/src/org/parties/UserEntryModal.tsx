import { useState, type FormEvent } from 'react';
import type { PartyRow, PartyType } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Button, Field } from '../../lib/kit';
import { saveParty } from '../api';
import PartyModal from './PartyModal';
import {
  PARTY_TYPES,
  chosenGroup,
  groupChoices,
  partyFormOf,
  partyInput,
  partySaveError,
  toggleType,
  typesOf,
  type PartyForm,
  type StoredGroup,
} from './partyRules';

interface UserEntryModalProps {
  show: boolean;
  onHide: () => void;
  onUserAdded: () => void;
  editData: PartyRow | null;
  roles: StoredGroup[];
  branchId: number | null;
}

const textFields: { key: keyof PartyForm; label: string; required?: boolean }[] = [
  { key: 'name', label: 'Name', required: true },
  { key: 'job_title', label: 'Job Title' },
  { key: 'email', label: 'Email', required: true },
  { key: 'phone', label: 'Phone' },
  { key: 'mobile', label: 'Mobile' },
  { key: 'cnic', label: 'CNIC' },
  { key: 'address_line1', label: 'Home Address' },
  { key: 'address_line2', label: 'Office Address' },
  { key: 'city', label: 'City' },
  { key: 'state', label: 'State' },
];

// The party dialog. It is drawn afresh each time it opens, so it starts from
// the row being edited or from an empty form.
export default function UserEntryModal(props: UserEntryModalProps) {
  if (!props.show) return null;
  return <PartyEntry {...props} />;
}

function PartyEntry({ onHide, onUserAdded, editData, roles, branchId }: UserEntryModalProps) {
  const [form, setForm] = useState<PartyForm>(() => partyFormOf(editData));
  const [types, setTypes] = useState<PartyType[]>(() => typesOf(editData?.all_roles));
  const [teamId, setTeamId] = useState<number | null>(editData?.team_id ?? null);
  const [isActive, setIsActive] = useState(editData ? editData.is_active : true);
  const [saving, setSaving] = useState(false);

  // A deleted group (no name) is not kept: the party shows under "None".
  const kept = editData?.team_id && editData.group_name ? { id: editData.team_id, name: editData.group_name } : null;
  const choices = groupChoices(roles, types, kept);
  const team = chosenGroup(teamId, choices);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    if (types.length === 0) {
      await showMessage('Please select at least one Type.');
      return;
    }
    setSaving(true);
    try {
      await saveParty(partyInput(form, types, team, isActive, editData?.id ?? null), branchId);
      onUserAdded();
      onHide();
    } catch (error) {
      console.error('Failed to save party:', error);
      setSaving(false);
      await showMessage(partySaveError(error));
      return;
    }
  };

  return (
    <PartyModal title={editData ? 'Edit User' : 'Add New User'} size="xl">
      <form onSubmit={(e) => void submit(e)}>
        <fieldset className="tv-party-types">
          <legend className="tv-kit-label">ASSIGN TYPES (Required)</legend>
          {PARTY_TYPES.map((type) => (
            <label key={type} className="tv-party-type-choice">
              <input type="checkbox" checked={types.includes(type)} onChange={() => setTypes(toggleType(types, type))} />{' '}
              {type.toUpperCase()}
            </label>
          ))}
        </fieldset>
        <div className="tv-party-grid">
          <Field label="PRIMARY GROUP" id="party-team">
            <select
              className="tv-kit-input"
              value={team === null ? '' : String(team)}
              onChange={(e) => setTeamId(e.target.value === '' ? null : Number(e.target.value))}
            >
              <option value="">None</option>
              {choices.map((g) => (
                <option key={g.id} value={g.id}>
                  {g.label}
                </option>
              ))}
            </select>
          </Field>
          <Field label="STATUS" id="party-status">
            <select
              className="tv-kit-input"
              value={isActive ? '1' : '0'}
              onChange={(e) => setIsActive(e.target.value === '1')}
            >
              <option value="1">Active</option>
              <option value="0">Inactive</option>
            </select>
          </Field>
          {textFields.map((field) => (
            <Field key={field.key} label={field.label} id={`party-${field.key}`}>
              <input
                type="text"
                className="tv-kit-input"
                required={field.required}
                value={form[field.key]}
                onChange={(e) => setForm({ ...form, [field.key]: e.target.value })}
              />
            </Field>
          ))}
        </div>
        <div className="tv-party-buttons">
          <Button onClick={onHide} disabled={saving}>
            Cancel
          </Button>
          <Button type="submit" tone="primary" disabled={saving}>
            {saving && <span className="spinner-border spinner-border-sm me-2" aria-hidden="true" />}
            {editData ? 'Update User Record' : 'Save User Record'}
          </Button>
        </div>
      </form>
    </PartyModal>
  );
}
