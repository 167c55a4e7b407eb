import { useCompany } from '../../org/CompanyProvider';
import { placeLine } from './panel';
import './POSBusinessCard.css';

// Whose counter this is: the company and the branch at work.
export default function POSBusinessCard() {
  const { company, activeBranch } = useCompany();
  const contact = company.phone || company.email || 'No Contact Info';
  const branchAddress = activeBranch?.address ? placeLine(activeBranch.address, activeBranch.city) : 'Branch Address';
  const showBranch = Boolean(activeBranch?.name || activeBranch?.address);
  return (
    <div className="tv-pos-company" data-testid="pos-company">
      <div className="tv-pos-company-name">{company.name || 'COMPANY NAME'}</div>
      <div className="tv-pos-company-address">{company.address || 'Company Address'}</div>
      <div className="tv-pos-company-contact">{contact}</div>
      {showBranch && (
        <>
          <div className="tv-pos-company-divider" aria-hidden="true">
            <span />
            <i className="fa-solid fa-circle" />
            <span />
          </div>
          <div className="tv-pos-branch-name">{activeBranch?.name || 'Main Branch'}</div>
          <div className="tv-pos-branch-address">{branchAddress}</div>
        </>
      )}
    </div>
  );
}
