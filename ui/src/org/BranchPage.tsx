import { useState, type CSSProperties } from 'react';
import { showMessage } from '../lib/dialogs';
import { useCompany } from './CompanyProvider';
import { confirmBranch, newBranchForm, parseDecimal, type Branch, type BranchForm } from './companyRecords';
import { inputStyle, labelStyle, pageStyle, theme } from './orgTheme';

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

const cell: CSSProperties = { padding: '12px 14px', borderBottom: `1px solid ${theme.border}`, verticalAlign: 'middle' };

function button(background: string, color: string = '#fff'): CSSProperties {
  return {
    background,
    color,
    border: `1px solid ${theme.border}`,
    borderRadius: 6,
    padding: '4px 12px',
    marginRight: 6,
    cursor: 'pointer',
  };
}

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
    <div style={pageStyle}>
      <div style={{ maxWidth: 1200, margin: '0 auto 20px', display: 'flex', alignItems: 'center' }}>
        <div style={{ flex: 1 }}>
          <h2 style={{ margin: 0 }}>Branch Infrastructure</h2>
          <div style={{ color: theme.label }}>
            Working in:{' '}
            <span data-testid="working-in" style={{ color: theme.accent, fontWeight: 'bold' }}>
              {activeBranch ? activeBranch.name : 'Not Selected'}
            </span>
          </div>
        </div>
        <button type="button" style={{ ...button(theme.accent), padding: '8px 16px' }} onClick={openNew}>
          + New Branch
        </button>
      </div>

      <table
        style={{
          width: '100%',
          maxWidth: 1200,
          margin: '0 auto',
          borderCollapse: 'collapse',
          background: theme.surface,
          border: `1px solid ${theme.border}`,
        }}
      >
        <thead>
          <tr style={{ color: theme.label, textAlign: 'left' }}>
            {['Branch & Identity', 'Manager', 'Location', 'Status', 'Operation Control'].map((head) => (
              <th key={head} style={cell}>
                {head}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {branches.map((branch) => {
            const active = activeBranch?.id === branch.id;
            return (
              <tr
                key={branch.id}
                data-branch-id={branch.id}
                style={{
                  borderLeft: active ? `4px solid ${theme.accent}` : '4px solid transparent',
                  background: active ? 'rgba(35, 134, 54, 0.08)' : undefined,
                }}
              >
                <td style={cell}>
                  <div style={{ color: active ? theme.accent : theme.link, fontWeight: 'bold' }}>{branch.name}</div>
                  <div style={{ color: theme.label, fontSize: 12 }}>{branch.code || 'No Code'}</div>
                </td>
                <td style={cell}>{branch.manager || 'Not Assigned'}</td>
                <td style={cell}>
                  {branch.city ?? ''}, {branch.country ?? ''}
                </td>
                <td style={cell}>
                  <span
                    style={{
                      padding: '2px 10px',
                      borderRadius: 12,
                      fontSize: 12,
                      border: `1px solid ${branch.is_active ? theme.accent : theme.danger}`,
                      color: branch.is_active ? theme.accent : theme.danger,
                    }}
                  >
                    {branch.is_active ? 'Online' : 'Locked'}
                  </span>
                </td>
                <td style={cell}>
                  {active ? (
                    <span style={{ color: theme.accent, marginRight: 10 }}>● Active Now</span>
                  ) : (
                    <button type="button" style={button(theme.surface, theme.link)} onClick={() => setActiveBranch(branch)}>
                      Activate
                    </button>
                  )}
                  <button type="button" style={button(theme.surface, theme.text)} onClick={() => openEdit(branch)}>
                    Edit
                  </button>
                  <button type="button" style={button(theme.surface, theme.danger)} onClick={() => void deleteBranch(branch.id)}>
                    Del
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>

      {dialogOpen && (
        <div
          role="dialog"
          aria-modal="true"
          aria-label="Branch"
          style={{
            position: 'fixed',
            inset: 0,
            background: 'rgba(1, 4, 9, 0.8)',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            zIndex: 1500,
          }}
        >
          <div
            style={{
              background: theme.surface,
              border: `1px solid ${theme.border}`,
              borderRadius: 10,
              padding: 24,
              width: 720,
              maxWidth: '95vw',
            }}
          >
            <h4 style={{ marginBottom: 16 }}>{editingId !== null ? 'Modify Branch Details' : 'Deploy New Branch Node'}</h4>
            <div style={{ display: 'grid', gridTemplateColumns: 'repeat(2, 1fr)', gap: 12 }}>
              {textFields.map((field) => (
                <div key={field.column}>
                  <label htmlFor={`branch-${field.column}`} style={labelStyle}>
                    {field.label}
                  </label>
                  <input
                    id={`branch-${field.column}`}
                    type="text"
                    style={inputStyle}
                    placeholder={field.placeholder}
                    value={form[field.column] ?? ''}
                    onChange={(e) => setForm({ ...form, [field.column]: e.target.value })}
                  />
                </div>
              ))}
              <div>
                <label htmlFor="branch-default_tax" style={labelStyle}>
                  Default Tax (%)
                </label>
                <input
                  id="branch-default_tax"
                  type="number"
                  step="any"
                  style={inputStyle}
                  value={form.default_tax ?? ''}
                  onChange={(e) => setForm({ ...form, default_tax: parseDecimal(e.target.value) })}
                />
              </div>
              <div>
                <label htmlFor="branch-is_active" style={labelStyle}>
                  System Status
                </label>
                <select
                  id="branch-is_active"
                  style={inputStyle}
                  value={form.is_active ? '1' : '0'}
                  onChange={(e) => setForm({ ...form, is_active: e.target.value === '1' })}
                >
                  <option value="1">Active / Online</option>
                  <option value="0">Locked / Offline</option>
                </select>
              </div>
              <div style={{ gridColumn: '1 / -1' }}>
                <label htmlFor="branch-address" style={labelStyle}>
                  Physical Address
                </label>
                <textarea
                  id="branch-address"
                  rows={3}
                  style={inputStyle}
                  value={form.address ?? ''}
                  onChange={(e) => setForm({ ...form, address: e.target.value })}
                />
              </div>
            </div>
            <div style={{ marginTop: 20, textAlign: 'right' }}>
              <button type="button" style={button(theme.surface, theme.text)} onClick={closeDialog}>
                Discard
              </button>
              <button type="button" style={button(theme.accent)} onClick={confirm}>
                {editingId !== null ? 'Update Branch' : 'Confirm Deployment'}
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
