import { useState, type CSSProperties } from 'react';
import { pageStyle, theme } from './orgTheme';

const card: CSSProperties = {
  background: theme.surface,
  border: `1px solid ${theme.border}`,
  borderRadius: 8,
  padding: 20,
  maxWidth: 1200,
  margin: '0 auto',
};
const cell: CSSProperties = { padding: '10px 12px', borderBottom: `1px solid ${theme.border}` };
const field: CSSProperties = {
  width: '100%',
  background: theme.bg,
  color: theme.text,
  border: `1px solid ${theme.border}`,
  borderRadius: 4,
  padding: '4px 8px',
};

const sections: { title: string; fields: string[] }[] = [
  { title: '1. IDENTITY & TAX', fields: ['Company Name', 'Legal Name', 'Registration No', 'Tax ID', 'Active'] },
  { title: '2. CONTACT & ONLINE', fields: ['Email', 'Phone', 'Website', 'Logo URL/Path'] },
  { title: '3. GEOGRAPHY', fields: ['Country', 'State', 'City', 'Address', 'Postal Code'] },
  { title: '4. REGIONAL SETTINGS', fields: ['Theme', 'Timezone', 'Date Format'] },
];

// The company registry. The program keeps a single company (edited on the
// company profile), so no registry service stands behind this screen: the
// list stays empty and the dialog cannot commit.
export default function AdminCompany() {
  const [open, setOpen] = useState(false);
  return (
    <div style={pageStyle}>
      <div style={card}>
        <div style={{ display: 'flex', alignItems: 'center', marginBottom: 16 }}>
          <h4 style={{ flex: 1, margin: 0 }}>🏢 SYSTEM_COMPANIES</h4>
          <button type="button" className="btn btn-sm btn-outline-secondary me-2" disabled>
            🔄 SYNC
          </button>
          <button type="button" className="btn btn-sm btn-success" onClick={() => setOpen(true)}>
            + REGISTER
          </button>
        </div>
        <table style={{ width: '100%', borderCollapse: 'collapse' }}>
          <thead>
            <tr style={{ color: theme.label, textAlign: 'left' }}>
              {['STATUS', 'NAME', 'CONTACT', 'LOCATION', 'THEME', 'ACTIONS'].map((h) => (
                <th key={h} style={cell}>
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody />
        </table>
      </div>
      {open && (
        <div
          role="dialog"
          aria-modal="true"
          style={{ position: 'fixed', inset: 0, background: 'rgba(1,4,9,0.8)', display: 'flex', alignItems: 'center', justifyContent: 'center', zIndex: 1000 }}
        >
          <div style={{ ...card, width: 760, maxWidth: '95vw' }}>
            {sections.map((section) => (
              <div key={section.title} style={{ marginBottom: 14 }}>
                <div style={{ color: theme.accent, fontWeight: 'bold', marginBottom: 6 }}>{section.title}</div>
                <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 8 }}>
                  {section.fields.map((name) => (
                    <label key={name} style={{ color: theme.label, fontSize: 12 }}>
                      {name}
                      {name === 'Active' ? (
                        <input type="checkbox" defaultChecked style={{ display: 'block' }} />
                      ) : name === 'Theme' ? (
                        <select style={field} defaultValue="Default">
                          <option>Default</option>
                          <option>Dark</option>
                          <option>Light</option>
                        </select>
                      ) : (
                        <input
                          style={field}
                          defaultValue={name === 'Timezone' ? 'UTC' : name === 'Date Format' ? 'Y-m-d' : ''}
                        />
                      )}
                    </label>
                  ))}
                </div>
              </div>
            ))}
            <div style={{ textAlign: 'right' }}>
              <button type="button" className="btn btn-sm btn-outline-secondary me-2" onClick={() => setOpen(false)}>
                DISCARD
              </button>
              <button type="button" className="btn btn-sm btn-success" disabled>
                COMMIT TO DATABASE
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
