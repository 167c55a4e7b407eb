import { useState } from 'react';
import type { SettleResult, SettleStatus } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Button, Field, Modal } from '../../lib/kit';
import { settleInvoice } from '../historyApi';
import { chooseStatus, newBalanceCents, rupees, SETTLE_CHOICES, type Settlement } from './historyModel';

interface Props {
  initial: Settlement;
  onClose: () => void;
  onSaved: (result: SettleResult) => void;
}

// Changes an invoice's paid amount and status. The core checks the amount
// against the total and the status against the amount; a refusal is shown
// and the dialog stays open with what was typed.
export default function SettlementDialog({ initial, onClose, onSaved }: Props) {
  const [settlement, setSettlement] = useState(initial);
  const [saving, setSaving] = useState(false);

  const save = async () => {
    if (saving) return;
    setSaving(true);
    try {
      const result = await settleInvoice({
        id: settlement.invoiceId,
        status: settlement.status,
        amount: settlement.amount.trim(),
      });
      onSaved(result);
    } catch (error) {
      console.error('Update Error:', error);
      await showMessage(error instanceof Error ? error.message : String(error));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      title="Update Payment Settlement"
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button tone="primary" disabled={saving} onClick={() => void save()}>
            Save Changes
          </Button>
        </>
      }
    >
      <div className="tv-hist-settle-figures">
        <div>
          Invoice Total: <strong data-testid="settle-total">{rupees(settlement.total)}</strong>
        </div>
        <div>
          New Balance: <strong data-testid="settle-balance">{rupees(newBalanceCents(settlement) / 100)}</strong>
        </div>
      </div>
      <Field label="Amount Received">
        <input
          className="tv-kit-input"
          type="number"
          step="any"
          value={settlement.amount}
          onChange={(event) => setSettlement({ ...settlement, amount: event.target.value })}
        />
      </Field>
      <Field label="Update Status">
        <select
          className="tv-kit-input"
          value={settlement.status ?? ''}
          onChange={(event) => setSettlement(chooseStatus(settlement, event.target.value as SettleStatus))}
        >
          {/* A stored status outside the three choices is kept until one is chosen. */}
          {settlement.status === null && (
            <option value="" disabled>
              {settlement.storedStatus.toUpperCase()}
            </option>
          )}
          {SETTLE_CHOICES.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
      </Field>
    </Modal>
  );
}
