import type {
  AssetCategory,
  AssetInput,
  DealFilter,
  DealInput,
  DealItemInput,
  RentalParty,
  RentalAsset,
  RentalDealRecord,
  RentBasis,
} from '../lib/commands';
import { fieldsOf } from '../lib/localTime';

// What the rental screens decide on their own: the forms as typed, the
// choices they offer and the filters they send. Billing and every check are
// the core's.

export const CATEGORY_CHOICES: readonly { value: AssetCategory; label: string }[] = [
  { value: 'machine', label: 'Machine' },
  { value: 'vehicle', label: 'Vehicle' },
  { value: 'gadget', label: 'Gadget / Tool' },
];

export const BASIS_CHOICES: readonly { value: RentBasis; label: string }[] = [
  { value: 'hour', label: 'Hr' },
  { value: 'day', label: 'Day' },
  { value: 'month', label: 'Mo' },
];

// ---- the asset dialog ------------------------------------------------------------

// The dialog's fields as typed; the core reads the numbers.
export interface AssetForm {
  id: number | null;
  category: AssetCategory;
  supplier: { id: number; name: string } | null;
  name: string;
  reg_number: string;
  brand: string;
  model: string;
  engine_no: string;
  chassis_no: string;
  identifier: string;
  rate_hourly: string;
  cost_hourly: string;
  rate_daily: string;
  cost_daily: string;
  rate_monthly: string;
  cost_monthly: string;
  security_deposit: string;
  current_meter: string;
}

const numberText = (value: number | null | undefined) => (value === null || value === undefined ? '0' : String(value));

export function assetFormOf(asset: RentalAsset | null): AssetForm {
  const category = (CATEGORY_CHOICES.find((c) => c.value === asset?.category)?.value ??
    (asset?.category === 'staff' ? 'staff' : 'machine')) as AssetCategory;
  return {
    id: asset?.id ?? null,
    category,
    supplier: asset?.supplier_id ? { id: asset.supplier_id, name: asset.supplier_name ?? `#${asset.supplier_id}` } : null,
    name: asset?.name ?? '',
    reg_number: asset?.reg_number ?? '',
    brand: asset?.brand ?? '',
    model: asset?.model ?? '',
    engine_no: asset?.engine_no ?? '',
    chassis_no: asset?.chassis_no ?? '',
    identifier: asset?.identifier ?? '',
    rate_hourly: numberText(asset?.rate_hourly),
    cost_hourly: numberText(asset?.cost_hourly),
    rate_daily: numberText(asset?.rate_daily),
    cost_daily: numberText(asset?.cost_daily),
    rate_monthly: numberText(asset?.rate_monthly),
    cost_monthly: numberText(asset?.cost_monthly),
    security_deposit: numberText(asset?.security_deposit),
    current_meter: numberText(asset?.current_meter),
  };
}

// The colour has no field: an edit keeps the stored one.
export function assetInputOf(form: AssetForm): AssetInput {
  return {
    id: form.id,
    category: form.category,
    supplier_id: form.supplier?.id ?? null,
    name: form.name,
    reg_number: form.reg_number,
    brand: form.brand,
    model: form.model,
    engine_no: form.engine_no,
    chassis_no: form.chassis_no,
    identifier: form.identifier.trim() === '' ? null : form.identifier,
    rate_hourly: form.rate_hourly,
    rate_daily: form.rate_daily,
    rate_monthly: form.rate_monthly,
    cost_hourly: form.cost_hourly,
    cost_daily: form.cost_daily,
    cost_monthly: form.cost_monthly,
    security_deposit: form.security_deposit,
    current_meter: form.current_meter,
  };
}

// ---- the deal dialog -----------------------------------------------------------------

export interface FormItem extends DealItemInput {
  name: string;
  reg_number: string;
  // A stored item already back: shown with its bill, never changed.
  returned: boolean;
}

export interface DealForm {
  id: number | null;
  deal_name: string;
  client: RentalParty | null;
  guarantor: RentalParty | null;
  witness: RentalParty | null;
  items: FormItem[];
}

export const EMPTY_DEAL: DealForm = { id: null, deal_name: '', client: null, guarantor: null, witness: null, items: [] };

function basisOf(text: string): RentBasis {
  return text === 'hour' || text === 'month' ? text : 'day';
}

export function dealFormOf(deal: RentalDealRecord): DealForm {
  return {
    id: deal.id,
    deal_name: deal.deal_name,
    client: deal.client,
    guarantor: deal.guarantor,
    witness: deal.witness,
    items: deal.items.map((item) => {
      const { date, time } = fieldsOf(item.time_out);
      return {
        id: item.id,
        asset_id: item.asset_id,
        name: item.asset_name,
        reg_number: item.reg_number,
        rent_basis: basisOf(item.rent_basis),
        checkout_date: date,
        checkout_time: time,
        returned: item.returned,
      };
    }),
  };
}

// A picked asset joins the form on a daily basis, out from now.
export function addAsset(form: DealForm, asset: RentalAsset, now = new Date()): DealForm {
  if (form.items.some((item) => item.asset_id === asset.id)) return form;
  const { date, time } = fieldsOf(null, now);
  const item: FormItem = {
    asset_id: asset.id,
    name: asset.name,
    reg_number: asset.reg_number,
    rent_basis: 'day',
    checkout_date: date,
    checkout_time: time,
    returned: false,
  };
  return { ...form, items: [...form.items, item] };
}

export function dealInputOf(form: DealForm): DealInput {
  return {
    id: form.id,
    deal_name: form.deal_name,
    client_id: form.client?.id ?? null,
    guarantor_id: form.guarantor?.id ?? null,
    witness_id: form.witness?.id ?? null,
    items: form.items.map(({ id, asset_id, rent_basis, checkout_date, checkout_time }) => ({
      id: id ?? null,
      asset_id,
      rent_basis,
      checkout_date,
      checkout_time,
    })),
  };
}

// ---- lists --------------------------------------------------------------------------

export function utilisationPercent(rented: number, total: number): number {
  return total > 0 ? Math.min(100, (rented / total) * 100) : 0;
}

// A route's client id that is not a whole positive number matches no deal.
export const NO_CLIENT = 'none' as const;

export function reportFilter(
  state: { search: string; from: string; to: string },
  userId: string | undefined,
): Omit<DealFilter, 'page' | 'pageSize'> | typeof NO_CLIENT {
  const filter: Omit<DealFilter, 'page' | 'pageSize'> = {};
  if (userId !== undefined) {
    if (!/^\d+$/.test(userId) || !Number.isSafeInteger(Number(userId)) || Number(userId) < 1) return NO_CLIENT;
    filter.clientId = Number(userId);
  }
  if (state.search.trim()) filter.search = state.search.trim();
  if (state.from) filter.from = state.from;
  if (state.to) filter.to = state.to;
  return filter;
}

export function statusTone(status: string): 'open' | 'other' {
  return status === 'open' ? 'open' : 'other';
}
