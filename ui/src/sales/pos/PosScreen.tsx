import { useEffect, useRef, useState } from 'react';
import ToastAlert from '../../lib/ToastAlert';
import { useInvoice } from '../InvoiceProvider';
import { OPEN_SALE_RESTORED } from '../openSale';
import CartBody from './CartBody';
import CartSummary from './CartSummary';
import CustomItem from './CustomItem';
import InvoiceNavigator from './InvoiceNavigator';
import POSBusinessCard from './POSBusinessCard';
import ProductsServices from './ProductsServices';
import './PosScreen.css';

// The counter: finding and adding on the left, the invoice being built and
// its checkout on the right. Everything but view state lives in the invoice
// service, so leaving the screen keeps the sale.
export default function PosScreen() {
  const searchRef = useRef<HTMLInputElement>(null);
  const { openSaleRestored, acknowledgeOpenSale } = useInvoice();
  const [restoredNotice, setRestoredNotice] = useState('');
  // After a sale or a custom entry the next scan goes straight to the panel.
  const focusSearch = () => searchRef.current?.focus();

  // A sale kept from before a reload or a crash is back in the cart: say so once.
  useEffect(() => {
    if (!openSaleRestored) return;
    setRestoredNotice(OPEN_SALE_RESTORED);
    acknowledgeOpenSale();
  }, [openSaleRestored, acknowledgeOpenSale]);

  return (
    <div className="tv-pos">
      <ToastAlert type="info" message={restoredNotice} duration={3000} />
      <div className="tv-pos-left">
        <POSBusinessCard />
        <ProductsServices searchRef={searchRef} />
        <CustomItem onDone={focusSearch} />
        <InvoiceNavigator />
      </div>
      <div className="tv-pos-right">
        <CartBody />
        <CartSummary onDone={focusSearch} />
      </div>
    </div>
  );
}
