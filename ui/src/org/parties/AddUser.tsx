import { useState, type FormEvent } from 'react';
import { Button, Field } from '../../lib/kit';
import { addQuickCustomer } from '../api';
import PartyModal from './PartyModal';
import type { InvoiceCustomer } from '../../lib/commands';
import { addedCustomer, customerSaveError, phoneTakenMessage, type AddedCustomer } from './partyRules';

export type { AddedCustomer };

interface AddUserProps {
  show: boolean;
  onHide: () => void;
  onUserAdded: (customer: AddedCustomer) => void;
  // The customer already on file with the phone typed, chosen instead.
  onExistingChosen: (customer: InvoiceCustomer) => void;
  defaultName?: string;
  // The point of sale's branch; absent or null files the customer under the active branch.
  branchId?: number | null;
}

const emptyForm = { name: '', email: '', phone: '', city: '', address: '' };

// The point of sale's quick customer form: one customer row and its
// "customer" type, written together by the program. Drawn afresh each time it
// opens, so it starts empty but for the name typed at the point of sale.
export default function AddUser(props: AddUserProps) {
  if (!props.show) return null;
  return <QuickCustomerForm {...props} />;
}

function QuickCustomerForm({ onHide, onUserAdded, onExistingChosen, defaultName, branchId }: AddUserProps) {
  const [form, setForm] = useState({ ...emptyForm, name: defaultName ?? '' });
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [existing, setExisting] = useState<InvoiceCustomer | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    setError('');
    setExisting(null);
    try {
      const answer = await addQuickCustomer(
        { name: form.name, email: form.email, phone: form.phone, city: form.city, address: form.address },
        branchId ?? null,
      );
      if (!answer.added || !answer.customer) {
        // Nothing stored: the phone is someone's already; the cashier may take them.
        if (answer.existing) setExisting(answer.existing);
        else setError(customerSaveError(null));
        return;
      }
      onUserAdded(addedCustomer(answer.customer));
      onHide();
    } catch (e) {
      console.error('Failed to save customer:', e);
      setError(customerSaveError(e));
    } finally {
      setSaving(false);
    }
  };

  const field = (key: keyof typeof emptyForm, label: string, type = 'text') => (
    <Field label={label} id={`add-user-${key}`} className={key === 'address' ? 'tv-party-wide' : undefined}>
      <input
        type={type}
        className="tv-kit-input"
        required={key === 'name'}
        value={form[key]}
        onChange={(e) => setForm({ ...form, [key]: e.target.value })}
      />
    </Field>
  );

  return (
    <PartyModal title="Add New Customer" size="lg">
      <form onSubmit={(e) => void submit(e)}>
        {error && (
          <p role="alert" className="tv-party-form-error">
            {error}
          </p>
        )}
        {existing && (
          <div role="alert" className="tv-party-form-error tv-party-existing">
            <span>{phoneTakenMessage(existing)}</span>
            <button
              type="button"
              className="tv-party-button is-accent"
              onClick={() => {
                onExistingChosen(existing);
                onHide();
              }}
            >
              Select {existing.name}
            </button>
          </div>
        )}
        <div className="tv-party-grid">
          {field('name', 'Name *')}
          {field('email', 'Email', 'email')}
          {field('phone', 'Phone')}
          {field('city', 'City')}
          {field('address', 'Address')}
        </div>
        <div className="tv-party-buttons">
          <Button onClick={onHide} disabled={saving}>
            Cancel
          </Button>
          <Button type="submit" tone="primary" disabled={saving}>
            {saving ? 'Saving...' : 'Save Customer'}
          </Button>
        </div>
      </form>
    </PartyModal>
  );
}
