import type { Program } from './session_app';

// Calls the program's commands the way a script does (bearer token), to set
// up a shop for the point of sale and to read back what it stored.
export async function command<T = unknown>(program: Program, name: string, args: Record<string, unknown> = {}): Promise<T> {
  const res = await fetch(`${program.origin}/ipc/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${program.token}` },
    body: JSON.stringify(args),
  });
  const body = await res.json();
  if (!res.ok) throw new Error(`${name}: ${res.status} ${JSON.stringify(body)}`);
  return body as T;
}

// The database tool answers only once the database is loaded; loading it
// again is harmless.
export async function select(program: Program, query: string, values: unknown[] = []) {
  await command(program, 'sql.load', { db: 'sqlite:pos.db' });
  return command<Record<string, unknown>[]>(program, 'sql.select', { db: 'sqlite:pos.db', query, values });
}

// The company with one branch, made the active one. Returns the branch id.
export async function seedBranch(program: Program): Promise<number> {
  const loaded = await command<{ company: Record<string, unknown> | null }>(program, 'company.load');
  const company = { ...(loaded.company ?? { id: 1 }), id: 1, name: 'Tradevane Test Shop', address: 'Mall Road', phone: '042-111' };
  const branch = { id: 7, company_id: 1, name: 'Main Branch', address: 'Mall Road', city: 'Lahore', is_active: true };
  await command(program, 'company.save', { company, branches: [branch] });
  await command(program, 'company.setActiveBranch', { id: branch.id });
  return branch.id;
}

export interface SeedProduct {
  name: string;
  code: string; // the SKU code a scanner types
  price: number;
  cost?: number;
  stock?: number; // opening stock in the branch; none for a service
  type?: 'stockable' | 'service';
}

// A product with one SKU through the catalogue, and its opening stock
// through a procurement. Returns the SKU id.
export async function seedProduct(program: Program, branchId: number, p: SeedProduct): Promise<number> {
  const saved = await command<{ ok: boolean; id: number; error?: string }>(program, 'catalog.saveProduct', {
    view: 'product',
    form: { name: p.name, type: p.type ?? 'stockable', product_code: `P-${p.code}` },
    skus: [{ sku: p.code, sale_price: p.price, cost_price: p.cost ?? Math.round(p.price * 0.6) }],
  });
  if (!saved.ok) throw new Error(`catalog.saveProduct ${p.name}: ${saved.error}`);
  const [row] = await select(program, 'SELECT id FROM product_skus WHERE sku = ?', [p.code]);
  const skuId = Number(row.id);
  if (p.stock) await command(program, 'stock.procure', { skuId, quantity: p.stock, branchId, unitCost: p.cost ?? 1 });
  return skuId;
}
