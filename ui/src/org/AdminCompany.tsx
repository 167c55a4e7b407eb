import { useState } from 'react';
import './orgTheme.css';
import './AdminCompany.css';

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
    <div className="tv-org-page">
      <div className="tv-admin-company-card">
        <div className="tv-admin-company-header">
          <h4 className="tv-admin-company-title">🏢 SYSTEM_COMPANIES</h4>
          <button type="button" className="btn btn-sm btn-outline-secondary me-2" disabled>
            🔄 SYNC
          </button>
          <button type="button" className="btn btn-sm btn-success" onClick={() => setOpen(true)}>
            + REGISTER
          </button>
        </div>
        <table className="tv-org-table">
          <thead>
            <tr className="tv-org-table-head">
              {['STATUS', 'NAME', 'CONTACT', 'LOCATION', 'THEME', 'ACTIONS'].map((h) => (
                <th key={h} className="tv-org-cell">
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody />
        </table>
      </div>
      {open && (
        <div role="dialog" aria-modal="true" className="tv-admin-company-overlay">
          <div className="tv-admin-company-card tv-admin-company-dialog">
            {sections.map((section) => (
              <div key={section.title} className="tv-admin-company-section">
                <div className="tv-admin-company-section-title">{section.title}</div>
                <div className="tv-admin-company-fields">
                  {section.fields.map((name) => (
                    <label key={name} className="tv-admin-company-field-label">
                      {name}
                      {name === 'Active' ? (
                        <input type="checkbox" defaultChecked className="tv-admin-company-check" />
                      ) : name === 'Theme' ? (
                        <select className="tv-admin-company-field" defaultValue="Default">
                          <option>Default</option>
                          <option>Dark</option>
                          <option>Light</option>
                        </select>
                      ) : (
                        <input
                          className="tv-admin-company-field"
                          defaultValue={name === 'Timezone' ? 'UTC' : name === 'Date Format' ? 'Y-m-d' : ''}
                        />
                      )}
                    </label>
                  ))}
                </div>
              </div>
            ))}
            <div className="tv-admin-company-buttons">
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
