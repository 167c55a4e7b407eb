import { useState } from 'react';
import { showMessage } from '../lib/dialogs';
import { useCompany } from './CompanyProvider';
import { confirmBranch, newBranchForm, parseDecimal, type Branch, type BranchForm } from './companyRecords';
import './orgTheme.css';
import './BranchPage.css';

type TextColumn = Exclude<keyof BranchForm, 'default_tax' | 'is_active' | 'address'>;

const textFields: { label: string; column: TextColumn; placeholder?: string }[] = [
  { label: 'Branch Legal Name *', column: 'name', placeholder: 'e.g. Lahore Main Center' },
  { label: 'Branch Code', column: 'code', placeholder: 'LHR-01' },
  { label: 'Business Type', column: 'type' },
  { label: 'Manager Name', column: 'manager' },
  { label: 'Contact Phone', column: 'phone' },
  { label: 'Email Address', column: 'email' },
  { label: 'City', column: 'city' },
  { label: 'State/Province', column: 'state' },
  { label: 'Country', column: 'country' },
  { label: 'Currency', column: 'currency' },
];

// The branch list: choose the branch to work in, add, edit and delete
// branches. Edits go to the context; only deletion is written at once.
export default function BranchPage() {
  const { branches, setBranches, activeBranch, setActiveBranch, deleteBranch, loading } = useCompany();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [form, setForm] = useState<BranchForm>(newBranchForm);
  const [editingId, setEditingId] = useState<number | null>(null);

  if (loading) return null;

  const closeDialog = () => {
    setDialogOpen(false);
    setForm(newBranchForm());
    setEditingId(null);
  };

  const openNew = () => {
    setForm(newBranchForm());
    setEditingId(null);
    setDialogOpen(true);
  };

  const openEdit = (branch: Branch) => {
    const { id, company_id: _companyId, ...fields } = branch;
    void _companyId;
    setForm({ ...fields });
    setEditingId(id);
    setDialogOpen(true);
  };

  const confirm = () => {
    const result = confirmBranch(branches, form, editingId);
    if ('error' in result) {
      void showMessage(result.error);
      return;
    }
    setBranches(result.branches);
    closeDialog();
  };

  return (
    <div className="tv-org-page">
      <div className="tv-branch-header">
        <div className="tv-branch-heading">
          <h2 className="tv-branch-title">Branch Infrastructure</h2>
          <div className="tv-branch-working">
            Working in:{' '}
            <span data-testid="working-in" className="tv-branch-working-name">
              {activeBranch ? activeBranch.name : 'Not Selected'}
            </span>
          </div>
        </div>
        <button type="button" className="tv-branch-button is-accent is-large" onClick={openNew}>
          + New Branch
        </button>
      </div>

      <table className="tv-branch-table">
        <thead>
          <tr className="tv-branch-head">
            {['Branch & Identity', 'Manager', 'Location', 'Status', 'Operation Control'].map((head) => (
              <th key={head} className="tv-branch-cell">
                {head}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {branches.map((branch) => {
            const active = activeBranch?.id === branch.id;
            return (
              <tr key={branch.id} data-branch-id={branch.id} className={active ? 'tv-branch-row is-active' : 'tv-branch-row'}>
                <td className="tv-branch-cell">
                  <div className="tv-branch-name">{branch.name}</div>
                  <div className="tv-branch-code">{branch.code || 'No Code'}</div>
                </td>
                <td className="tv-branch-cell">{branch.manager || 'Not Assigned'}</td>
                <td className="tv-branch-cell">
                  {branch.city ?? ''}, {branch.country ?? ''}
                </td>
                <td className="tv-branch-cell">
                  <span className={branch.is_active ? 'tv-branch-status' : 'tv-branch-status is-locked'}>
                    {branch.is_active ? 'Online' : 'Locked'}
                  </span>
                </td>
                <td className="tv-branch-cell">
                  {active ? (
                    <span className="tv-branch-active-now">● Active Now</span>
                  ) : (
                    <button type="button" className="tv-branch-button is-link" onClick={() => setActiveBranch(branch)}>
                      Activate
                    </button>
                  )}
                  <button type="button" className="tv-branch-button" onClick={() => openEdit(branch)}>
                    Edit
                  </button>
                  <button type="button" className="tv-branch-button is-danger" onClick={() => void deleteBranch(branch.id)}>
                    Del
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>

      {dialogOpen && (
        <div role="dialog" aria-modal="true" aria-label="Branch" className="tv-branch-overlay">
          <div className="tv-branch-dialog">
            <h4 className="tv-branch-dialog-title">{editingId !== null ? 'Modify Branch Details' : 'Deploy New Branch Node'}</h4>
            <div className="tv-branch-fields">
              {textFields.map((field) => (
                <div key={field.column}>
                  <label htmlFor={`branch-${field.column}`} className="tv-org-label">
                    {field.label}
                  </label>
                  <input
                    id={`branch-${field.column}`}
                    type="text"
                    className="tv-org-input"
                    placeholder={field.placeholder}
                    value={form[field.column] ?? ''}
                    onChange={(e) => setForm({ ...form, [field.column]: e.target.value })}
                  />
                </div>
              ))}
              <div>
                <label htmlFor="branch-default_tax" className="tv-org-label">
                  Default Tax (%)
                </label>
                <input
                  id="branch-default_tax"
                  type="number"
                  step="any"
                  className="tv-org-input"
                  value={form.default_tax ?? ''}
                  onChange={(e) => setForm({ ...form, default_tax: parseDecimal(e.target.value) })}
                />
              </div>
              <div>
                <label htmlFor="branch-is_active" className="tv-org-label">
                  System Status
                </label>
                <select
                  id="branch-is_active"
                  className="tv-org-input"
                  value={form.is_active ? '1' : '0'}
                  onChange={(e) => setForm({ ...form, is_active: e.target.value === '1' })}
                >
                  <option value="1">Active / Online</option>
                  <option value="0">Locked / Offline</option>
                </select>
              </div>
              <div className="tv-branch-wide">
                <label htmlFor="branch-address" className="tv-org-label">
                  Physical Address
                </label>
                <textarea
                  id="branch-address"
                  rows={3}
                  className="tv-org-input"
                  value={form.address ?? ''}
                  onChange={(e) => setForm({ ...form, address: e.target.value })}
                />
              </div>
            </div>
            <div className="tv-branch-dialog-buttons">
              <button type="button" className="tv-branch-button" onClick={closeDialog}>
                Discard
              </button>
              <button type="button" className="tv-branch-button is-accent" onClick={confirm}>
                {editingId !== null ? 'Update Branch' : 'Confirm Deployment'}
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
