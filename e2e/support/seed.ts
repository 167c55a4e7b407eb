// Seeds pos.db through the program's own commands, the way a script does
// (bearer token, no cookie), so the screens under test read what the core
// really stored.

export interface Target {
  origin: string;
  token: string;
}

export async function command<T = unknown>(target: Target, name: string, args: Record<string, unknown> = {}): Promise<T> {
  const response = await fetch(`${target.origin}/ipc/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${target.token}` },
    body: JSON.stringify(args),
  });
  const payload = await response.json().catch(() => null);
  if (!response.ok) throw new Error(`${name} answered ${response.status}: ${JSON.stringify(payload)}`);
  return payload as T;
}

export async function select<T = Record<string, unknown>>(target: Target, query: string, values: unknown[] = []): Promise<T[]> {
  return command<T[]>(target, 'sql.select', { db: 'sqlite:pos.db', query, values });
}

export interface Shop {
  branchId: number;
  skuId: number;
  productId: number;
  productName: string;
}

// One company with one branch, and one product with 100 in stock at 250 each.
export async function seedShop(target: Target, productName = 'Steel Kettle'): Promise<Shop> {
  const branchId = 1;
  await command(target, 'company.save', {
    company: { name: 'Test Shop', is_active: true },
    branches: [{ id: branchId, company_id: 1, name: 'Main', code: 'MN', is_active: true }],
  });
  const saved = await command<{ ok: boolean; id: number; error?: string }>(target, 'catalog.saveProduct', {
    view: 'catalog',
    form: { name: productName, type: 'stockable', product_code: 'KET-1' },
    skus: [{ sku: 'KET-1-A', cost_price: 150, sale_price: 250 }],
  });
  if (!saved.ok) throw new Error(`catalog.saveProduct: ${saved.error}`);
  const [sku] = await select<{ id: number }>(target, 'SELECT id FROM product_skus WHERE product_id = ?', [saved.id]);
  await command(target, 'stock.procure', { skuId: sku.id, quantity: 100, unitCost: 150, branchId });
  return { branchId, skuId: sku.id, productId: saved.id, productName };
}

export interface SavedInvoice {
  id: number;
  invoiceNumber: string;
  status: string;
}

// A sale of `qty` of the shop's product on `billDate`, with `label` as the
// point of sale's checkout action and `payment` received.
export async function saveInvoice(
  target: Target,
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
export async function savePackage(target: Target, shop: Shop, name: string, qty: number): Promise<{ id: number; totalAmount: number }> {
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
