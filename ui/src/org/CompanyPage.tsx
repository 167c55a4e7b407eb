import { useCompany } from './CompanyProvider';
import { parseDecimal, type Company } from './companyRecords';
import { inputStyle, labelStyle, pageStyle, theme } from './orgTheme';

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
  if (loading) return <div style={{ padding: 20 }}>Loading...</div>;

  return (
    <div style={pageStyle}>
      <h2 style={{ marginBottom: 20 }}>
        Company Profile <span style={{ color: theme.accent, fontSize: '0.6em' }}>(Auto-saving...)</span>
      </h2>
      {panels.map((panel) => (
        <section
          key={panel.title}
          style={{
            background: theme.surface,
            border: `1px solid ${theme.border}`,
            borderRadius: 8,
            padding: 16,
            marginBottom: 16,
          }}
        >
          <h5 style={{ color: theme.text, marginBottom: 12 }}>{panel.title}</h5>
          <div style={{ display: 'grid', gridTemplateColumns: `repeat(${panel.columns}, 1fr)`, gap: 12 }}>
            {panel.fields.map((field) => {
              const id = `company-${field.column}`;
              return (
                <div key={field.column}>
                  <label htmlFor={id} style={labelStyle}>
                    {field.label}
                  </label>
                  {field.column === 'default_tax' ? (
                    <input
                      id={id}
                      type="number"
                      step="any"
                      style={inputStyle}
                      value={company.default_tax ?? ''}
                      onChange={(e) => setCompany({ ...company, default_tax: parseDecimal(e.target.value) })}
                    />
                  ) : (
                    <input
                      id={id}
                      type="text"
                      style={inputStyle}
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
