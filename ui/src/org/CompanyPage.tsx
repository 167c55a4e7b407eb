import { useCompany } from './CompanyProvider';
import { parseDecimal, type Company } from './companyRecords';
import './orgTheme.css';
import './CompanyPage.css';

type TextField = Exclude<keyof Company, 'id' | 'is_active' | 'default_tax'>;

interface Field {
  label: string;
  column: TextField | 'default_tax';
}

const panels: { title: string; columns: number; fields: Field[] }[] = [
  {
    title: 'Basic Information',
    columns: 3,
    fields: [
      { label: 'Name', column: 'name' },
      { label: 'Legal Name', column: 'legal_name' },
      { label: 'Company Code', column: 'company_code' },
      { label: 'Industry', column: 'industry' },
      { label: 'Ownership', column: 'ownership' },
      { label: 'Founded Year', column: 'founded_year' },
    ],
  },
  {
    title: 'Tax & Registration',
    columns: 4,
    fields: [
      { label: 'NTN', column: 'ntn' },
      { label: 'STRN', column: 'strn' },
      { label: 'Filer Status', column: 'filer_status' },
      { label: 'Default Tax (%)', column: 'default_tax' },
    ],
  },
  {
    title: 'Contact & Localization',
    columns: 3,
    fields: [
      { label: 'Email', column: 'email' },
      { label: 'Phone', column: 'phone' },
      { label: 'Currency', column: 'currency' },
      { label: 'Website', column: 'website' },
      { label: 'Fiscal Year', column: 'fiscal_year' },
      { label: 'Address', column: 'address' },
    ],
  },
];

// The company profile: every keystroke goes to the context, whose auto-save
// writes it a moment later.
export default function CompanyPage() {
  const { company, setCompany, loading } = useCompany();
  if (loading) return <div className="tv-company-loading">Loading...</div>;

  return (
    <div className="tv-org-page">
      <h2 className="tv-company-title">
        Company Profile <span className="tv-company-saving">(Auto-saving...)</span>
      </h2>
      {panels.map((panel) => (
        <section key={panel.title} className="tv-org-card">
          <h5 className="tv-company-panel-title">{panel.title}</h5>
          <div className="tv-company-fields" style={{ gridTemplateColumns: `repeat(${panel.columns}, 1fr)` }}>
            {panel.fields.map((field) => {
              const id = `company-${field.column}`;
              return (
                <div key={field.column}>
                  <label htmlFor={id} className="tv-org-label">
                    {field.label}
                  </label>
                  {field.column === 'default_tax' ? (
                    <input
                      id={id}
                      type="number"
                      step="any"
                      className="tv-org-input"
                      value={company.default_tax ?? ''}
                      onChange={(e) => setCompany({ ...company, default_tax: parseDecimal(e.target.value) })}
                    />
                  ) : (
                    <input
                      id={id}
                      type="text"
                      className="tv-org-input"
                      value={company[field.column] ?? ''}
                      onChange={(e) => setCompany({ ...company, [field.column]: e.target.value })}
                    />
                  )}
                </div>
              );
            })}
          </div>
        </section>
      ))}
    </div>
  );
}
