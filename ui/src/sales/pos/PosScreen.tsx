import { useRef } from 'react';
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
  // After a sale or a custom entry the next scan goes straight to the panel.
  const focusSearch = () => searchRef.current?.focus();

  return (
    <div className="tv-pos">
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
