import { command, seedBranch, seedProduct } from './pos_seed';
import type { Program } from './session_app';

// Invoices and deals for the history, queue and deals screens, stored through
// the program's own commands (bearer token, no cookie) over the point of
// sale's shop set-up, so the screens under test read what the core really
// stored.

export { command, select } from './pos_seed';

export interface Shop {
  branchId: number;
  skuId: number;
  productId: number;
  productName: string;
}

// One company with one branch, made the active one, and one product with 100
// in stock at 250 each.
export async function seedShop(target: Program, productName = 'Steel Kettle'): Promise<Shop> {
  const branchId = await seedBranch(target);
  const skuId = await seedProduct(target, branchId, { name: productName, code: 'KET-1-A', price: 250, cost: 150, stock: 100 });
  const [sku] = await command<{ product_id: number }[]>(target, 'sql.select', {
    db: 'sqlite:pos.db',
    query: 'SELECT product_id FROM product_skus WHERE id = ?',
    values: [skuId],
  });
  return { branchId, skuId, productId: sku.product_id, productName };
}

export interface SavedInvoice {
  id: number;
  invoiceNumber: string;
  status: string;
}

// A sale of `qty` of the shop's product on `billDate`, with `label` as the
// point of sale's checkout action and `payment` received.
export async function saveInvoice(
  target: Program,
  shop: Shop,
  options: { qty: number; billDate: string; label?: string | null; payment?: number; customerId?: number | null },
): Promise<SavedInvoice> {
  return command<SavedInvoice>(target, 'invoice.save', {
    cart: [
      {
        productId: shop.productId,
        skuId: shop.skuId,
        name: shop.productName,
        qty: options.qty,
        price: 250,
        tax: 0,
        discount: 0,
        isReturn: false,
        isReplace: false,
      },
    ],
    customerId: options.customerId ?? null,
    branchId: shop.branchId,
    editingInvoiceId: null,
    returnStage: 'normal',
    label: options.label ?? null,
    payment: options.payment ?? 0,
    discount: 0,
    discountType: '%',
    finalTax: 0,
    billDate: options.billDate,
    isDelivery: false,
    deliveryDate: '',
  });
}

// A saved cart of the shop's product, as the point of sale's "Deal" stores it.
export async function savePackage(target: Program, shop: Shop, name: string, qty: number): Promise<{ id: number; totalAmount: number }> {
  return command(target, 'invoice.savePackage', {
    name,
    cart: [
      {
        productId: shop.productId,
        skuId: shop.skuId,
        name: shop.productName,
        qty,
        price: 250,
        tax: 0,
        discount: 0,
        isReturn: false,
        isReplace: false,
      },
    ],
    customerId: null,
    discount: 0,
    discountType: '%',
    finalTax: 0,
  });
}
