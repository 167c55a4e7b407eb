import { invoke } from './invoke';

// The program's commands as the page may call them: name -> arguments ->
// result, one entry per registered command. A test (scripts/check-commands.mjs,
// run by CTest) checks that the names in CommandMap are exactly those
// `tradevane commands` prints; it reads them without TypeScript, so each
// entry opens on its own line with the quoted name at two spaces of indent.

// ---- JSON ------------------------------------------------------------------

export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

// Nothing to send.
export type NoArgs = Record<string, never>;

// ---- app -------------------------------------------------------------------

// Build settings the program reports about itself.
export interface AppInfo {
  productName: string;
  version: string;
  supportPhone: string;
  // The maker's credit at the foot of the receipt.
  makerCredit: string;
  makerWeb: string;
  makerPhone: string;
}

// ---- auth ------------------------------------------------------------------

export interface Session {
  authToken: string | null;
  userData: Record<string, unknown> | null;
  isAuthenticated: boolean;
  isOfflineMode: boolean;
  // 'cloud' with a cloud address; 'local': this computer's own accounts.
  mode: 'cloud' | 'local';
  // Local and no account yet: the shop is set up before anyone signs in.
  needsSetup: boolean;
}

// The first start of a shop without a cloud.
export interface ShopSetupArgs {
  shopName: string;
  ownerName: string;
  email: string;
  password: string;
  confirm: string;
  branchName: string;
  branchCode: string;
}

// A sign-in account of this computer (never its password hash).
export interface Account {
  login: string;
  name: string;
  role: string;
  owner: boolean;
  disabled: boolean;
  createdAt: string;
}

export interface NewAccountArgs {
  name: string;
  login: string;
  password: string;
  confirm: string;
  role: string;
  owner?: boolean;
}

export interface AccountChangeArgs {
  login: string;
  name?: string;
  role?: string;
  owner?: boolean;
  disabled?: boolean;
}

// {message: "Online success", ...the cloud's answer} or
// {message: "Offline success", user, token}.
export interface LoginResult {
  message?: string;
  [field: string]: unknown;
}

export interface LoginArgs {
  login: string;
  password: string;
  // The window's own reading that the PC is offline.
  offline?: boolean;
}

// ---- company ---------------------------------------------------------------

// Row 1 of companies; TEXT columns may be NULL.
export interface Company {
  id: number;
  name: string | null;
  legal_name: string | null;
  company_code: string | null;
  industry: string | null;
  ownership: string | null;
  founded_year: string | null;
  ntn: string | null;
  strn: string | null;
  is_active: boolean;
  filer_status: string | null;
  currency: string | null;
  default_tax: number | null;
  fiscal_year: string | null;
  email: string | null;
  phone: string | null;
  support_phone: string | null;
  website: string | null;
  address: string | null;
  logo: string | null;
}

export interface Branch {
  id: number;
  company_id: number;
  name: string | null;
  code: string | null;
  type: string | null;
  address: string | null;
  city: string | null;
  state: string | null;
  country: string | null;
  postal_code: string | null;
  manager: string | null;
  phone: string | null;
  email: string | null;
  currency: string | null;
  default_tax: number | null;
  is_active: boolean;
  notes: string | null;
}

export interface Organisation {
  company: Company | null; // none before row 1 is first written
  branches: Branch[];
}

export interface TableDump {
  name: string;
  rows: JsonObject[];
  truncated: boolean; // the table has more rows than were sent
}

// ---- catalogue -------------------------------------------------------------

// Which family of screens asks: decides what is listed and what a save writes.
export type CatalogView = 'catalog' | 'inventory' | 'product';

export interface Category {
  id: number;
  name: string;
  code: string | null;
  parent_id: number | null;
  is_serial_enabled: number | null;
  is_expiry_enabled: number | null;
  // 1 for a root; the tree has at most five levels (catalog.lookups).
  level: number;
}

export interface Brand {
  id: number;
  name: string | null;
  code: string | null;
}

export interface Unit {
  id: number;
  name: string | null;
  short_code: string | null;
}

export interface Attribute {
  id: number;
  name: string | null;
  code: string | null;
}

export interface AttributeOption {
  id: number;
  attribute_id: number | null;
  value: string | null;
  code: string | null;
}

// One segment of the SKU code. Its id is the segment key ("brand",
// "attr_<id>"), or the row id in the product view; type is absent in the
// catalogue view.
export interface SkuSegment {
  id: string | number;
  label: string;
  len: number;
  pos: number;
  enabled: boolean;
  type?: 'core' | 'attribute';
}

// A SKU as the catalogue view lists it: missing figures as 0, texts as "".
export interface CatalogSku {
  id: number;
  sku: string;
  sale_price: number;
  wholesale_price: number;
  online_price: number;
  cost_price: number;
  tax_percent: number;
  discount_percent: number;
  overhead_cost: number;
  digital_file_url: string;
  // Lists carry no picture: catalog.picture loads it.
  has_image: boolean;
  option_ids: number[];
}

// A SKU as the inventory and product views list it: every column as stored.
export interface Sku {
  id: number;
  product_id: number | null;
  sku: string | null;
  has_image: boolean;
  cost_price: number | null;
  sale_price: number | null;
  tax_percent: number | null;
  tax_type: string | null;
  digital_file_url: string | null;
  discount_percent: number | null;
  discount_type: string | null;
  overhead_cost: number | null;
  overhead_type: string | null;
  created_at: string | null;
  wholesale_price: number | null;
  online_price: number | null;
  variant_label: string | null;
  option_ids: number[];
}

export interface Product<V = CatalogSku | Sku> {
  id: number;
  name: string | null;
  code: string | null;
  category_id: number | null;
  brand_id: number | null;
  unit_id: number | null;
  type: string | null;
  created_at: string | null;
  deleted_at: string | null;
  cat_name: string | null;
  // Of the product's category; the catalogue view only.
  is_serial_enabled?: boolean;
  is_expiry_enabled?: boolean;
  brand_name: string | null;
  unit_name: string | null;
  variants: V[];
}

export interface CatalogData<V = CatalogSku | Sku> {
  products: Product<V>[];
  categories: Category[];
  brands: Brand[];
  units: Unit[];
  attributes: Attribute[];
  attributeOptions: AttributeOption[];
  skuSettings: { segments: SkuSegment[] };
}

// Numbers typed into a form may arrive as text; empty means none.
type FormNumber = number | string | null;

export interface ProductForm {
  name?: string | null;
  category_id?: FormNumber;
  brand_id?: FormNumber;
  unit_id?: FormNumber;
  type?: string | null;
  product_code?: string | null;
  code?: string | null;
  is_digital?: boolean | number;
  is_service?: boolean | number;
}

// One SKU row of a save. A field left out (or null) keeps a kept SKU's stored
// value and gives a new SKU its default; "" in a figure is 0.
export interface SkuInput {
  id?: FormNumber; // an existing SKU of the product: updated in place
  sku?: string | null;
  cost_price?: FormNumber;
  sale_price?: FormNumber;
  wholesale_price?: FormNumber;
  online_price?: FormNumber;
  tax_percent?: FormNumber;
  discount_percent?: FormNumber;
  overhead_cost?: FormNumber;
  digital_file_url?: string | null;
  // A data URL of a png, jpeg, webp or gif of at most 512 x 512 px; "" removes it.
  image?: string | null;
  tax_type?: string | null;
  discount_type?: string | null;
  overhead_type?: string | null;
  option_ids?: number[];
}

// What catalog.saveProduct did: the product, each row's SKU (in the order
// sent) and the SKUs it deleted.
export interface SavedProduct extends Ok {
  id: number;
  skus: { id: number; sku: string | null }[];
  removed: number[];
}

// One product as the designer opens it (catalog.product): every SKU, NULL
// fields as null, no picture.
export interface SkuDetail {
  id: number;
  sku: string | null;
  cost_price: number | null;
  sale_price: number | null;
  wholesale_price: number | null;
  online_price: number | null;
  tax_percent: number | null;
  discount_percent: number | null;
  overhead_cost: number | null;
  tax_type: string | null;
  discount_type: string | null;
  overhead_type: string | null;
  digital_file_url: string | null;
  has_image: boolean;
  option_ids: number[];
  variant_label: string | null;
  net: string; // calcNet, two decimals
  profit: string; // the inventory master's profit figure, two decimals
}

export interface ProductDetail {
  id: number;
  name: string | null;
  code: string | null;
  category_id: number | null;
  brand_id: number | null;
  unit_id: number | null;
  type: string | null;
  created_at: string | null;
  cat_name: string | null;
  brand_name: string | null;
  unit_name: string | null;
  is_serial_enabled: boolean;
  is_expiry_enabled: boolean;
  attribute_ids: number[]; // the attribute types its SKUs use
  skus: SkuDetail[];
}

// The lookups of the designer and the settings (catalog.lookups); cut names
// a list longer than 5000 rows that was cut.
export interface CatalogLookups {
  categories: Category[]; // depth first, each followed by the ones below it
  brands: Brand[];
  units: Unit[];
  attributes: Attribute[];
  attributeOptions: AttributeOption[];
  segments: SkuSegment[];
  cut: string[];
}

export interface ProductFilter {
  text?: string | null; // name, product code or a SKU code holds it
  categoryId?: number | null; // that category and the ones below it
  brandId?: number | null;
  branchId?: number | null; // the SKUs' stock at this branch
  page?: number; // from 0
  pageSize?: number; // 1..100, 50
}

// A row of the paged product list: never a picture, at most 20 SKUs.
export interface ProductRow {
  id: number;
  name: string | null;
  code: string | null;
  type: string | null;
  category_id: number | null;
  cat_name: string | null;
  brand_id: number | null;
  brand_name: string | null;
  unit_id: number | null;
  unit_name: string | null;
  sku_count: number;
  net: string | null; // of the first SKU; null without SKUs
  profit: string | null;
  skus: { id: number; sku: string | null; variant_label: string | null; sale_price: number; stock: number | null }[];
}

// A SKU picker's type-ahead answer.
export interface SkuHit {
  id: number;
  sku: string | null;
  product_id: number;
  product_name: string | null;
  variant_label: string | null;
  sale_price: number;
  cost_price: number;
  stock: number | null;
}

export interface LabelTemplate {
  id: number;
  template_name: string | null;
  config_json: string | null; // the layout object as JSON text
  is_default: boolean;
}

// What the quick stock entry recorded.
export interface QuickEntryResult extends Ok {
  id: number;
  sku_id: number;
  sku: string | null;
  branch_id: number;
  branch_name: string;
  type: 'in' | 'adjustment';
  quantity: number;
  on_hand: number;
  message: string;
}

export interface SkuSegmentInput {
  id: string | number;
  label?: string | null;
  len?: FormNumber;
  pos?: FormNumber;
  enabled?: boolean | number;
}

// Column -> value of a lookup row.
export type LookupFields = Record<string, string | number | boolean | null>;

// The figures catalog.profit reads from a SKU row.
export interface ProfitInput {
  sale_price?: FormNumber;
  cost_price?: FormNumber;
  overhead_cost?: FormNumber;
  tax_percent?: FormNumber;
  discount_percent?: FormNumber;
  discount_type?: string | null;
  overhead_type?: string | null;
}

export interface Ok {
  ok: true;
}
export interface OkWithId extends Ok {
  id: number;
}
// A failure the program only logs (some views' writes): the screen is told
// through ok=false instead of an error.
export interface LoggedFailure {
  ok: false;
  error: string;
}

// ---- stock -----------------------------------------------------------------

export interface StockRecord {
  sku_id: number;
  product_name: string | null;
  sku: string | null;
  current_stock: number;
  cost_price: number;
}

export interface BranchRecord {
  id: number;
  name: string;
}

export interface StockSummaryRecord {
  sku_id: number;
  sku: string | null;
  product_name: string | null;
  brand_name: string;
  cat_name: string;
  available_stock: number | null; // none when the SKU has no rows at the branch
}

export interface OnHand {
  sku_id: number;
  branch_id: number;
  on_hand: number;
}

export interface TransferResult extends Ok {
  reference: string;
  leavingId: number;
  arrivingId: number;
  stock: OnHand[]; // source and destination afterwards
}

export interface BatchLineInput {
  skuId: number;
  quantity: number;
  unitCost: number;
  serials?: string[];
  expiry?: string;
}

export interface BatchInput {
  branchId: number | null;
  supplierId: number | null;
  reference?: string;
  lines: BatchLineInput[];
}

export interface AdjustInput {
  skuId: number;
  quantity: number;
  kind: 'adjustment_in' | 'adjustment_out';
  branchId: number;
  reference?: string;
  reason?: string;
  note?: string;
  refuseShortfall?: boolean;
}

export interface AdjustResult extends Ok {
  id: number;
  reference: string;
  quantity: number;
  on_hand: number;
}

export interface AuditResult extends Ok {
  id: number;
  reference: string;
  previous: number;
  count: number;
  variance: number;
}

// A SKU offered to a stock screen's search, with what receiving it asks for.
export interface StockOffer {
  sku_id: number;
  product_name: string | null;
  sku: string | null;
  cost_price: number;
  current_stock: number | null;
  serial: boolean;
  expiry: boolean;
  cat_name: string;
  product_type: string | null;
}

// Where the next page of a newest-first ledger list starts.
export interface LedgerCursor {
  time: string;
  id: number;
}

export interface LedgerFilter {
  search?: string;
  branchId?: number | null;
  type?: 'all' | 'in' | 'out' | 'transfer' | 'adjustment';
  reference?: string | null;
  from?: string | null;
  to?: string | null;
  tzOffset?: number;
  before?: LedgerCursor | null;
  limit?: number;
}

export interface StockLedgerRow {
  id: number;
  created_at: string | null;
  branch_id: number;
  bname: string | null;
  sku_id: number;
  sku: string | null;
  product_name: string | null;
  type: string;
  quantity: number;
  reference: string | null;
}

export interface CursorPage<T, C> {
  rows: T[];
  next: C | null;
}

export interface StockRow {
  id: number;
  sku_id: number;
  user_id: number | null;
  branch_id: number;
  supplier_id: number | null;
  type: string;
  quantity: number;
  cost_price: number | null;
  reference: string | null;
  created_at: string | null;
}

export interface SummaryFilter {
  branchId: number;
  search?: string;
  categoryId?: number | null;
  brandId?: number | null;
  after?: number | null;
  limit?: number;
  withTotal?: boolean;
}

export interface SummaryPage extends CursorPage<StockSummaryRecord, number> {
  total: number | null;
}

export interface IdName {
  id: number;
  name: string;
}

export interface InventoryRow {
  sku_id: number;
  product_name: string | null;
  sku: string | null;
  opening: number;
  received: number;
  issued: number;
  closing: number;
  unit_price: number;
  total_value: number;
}

export interface AuditLogRow {
  id: number;
  created_at: string | null;
  sku_id: number;
  sku: string | null;
  product_name: string | null;
  branch_id: number;
  branch_name: string | null;
  actual: number;
  variance: number;
  reference: string | null;
}

export interface InvoiceResetCounts {
  invoices: number;
  lines: number;
  payments: number;
  stockRows: number;
}

// ---- invoices ----------------------------------------------------------------

// Ids are whole positive numbers; decimals may also go as decimal text.
type Decimal = number | string;

// A cart line as the core takes it. custom: a one-off entry that needs no ids
// and moves no stock; otherwise skuId names a product_skus row.
export interface InvoiceCartLine {
  productId: number | null;
  skuId: number | null;
  name: string;
  qty: Decimal; // negative only on return lines
  price: Decimal;
  tax: Decimal;
  discount: Decimal;
  isReturn: boolean;
  isReplace: boolean;
  custom?: boolean;
}

// id null: the walk-in customer.
export interface InvoiceCustomer {
  id: number | null;
  name: string;
  phone: string;
  address: string;
}

export interface InvoiceFigures {
  salesAmount: number;
  returnedAmount: number;
  subTotal: number;
  discountAmount: number;
  taxAmount: number;
  grossTotal: number;
  billDiscount: number;
  billTax: number;
  netTotal: number;
  balance: number;
  change: number;
  refund: number; // what an opened invoice had received beyond its new total
}

export type InvoiceStatusLabel = 'HOLD' | 'PROCESSING' | 'PAID' | 'QUOTATION' | 'UNPAID' | 'PARTIAL';
export type InvoiceReturnStage = 'normal' | 'return' | 'replace';
export type BillDiscountType = '%' | 'Rs';

export interface InvoiceSaveArgs {
  cart: InvoiceCartLine[];
  customerId: number | null;
  branchId: number;
  editingInvoiceId: number | null;
  returnStage: InvoiceReturnStage;
  label: InvoiceStatusLabel | null;
  payment: Decimal;
  discount: Decimal;
  discountType: BillDiscountType;
  finalTax: Decimal;
  billDate: string; // YYYY-MM-DD
  isDelivery: boolean;
  deliveryDate: string; // YYYY-MM-DD or ""
}

// The new on-hand of a SKU the save moved.
export interface OnHandPatch {
  skuId: number;
  branchId: number;
  onHand: number;
}

export interface InvoiceSaveResult {
  id: number;
  invoiceNumber: string;
  status: string;
  figures: InvoiceFigures;
  paidAmount: number;
  balanceAmount: number;
  refund: number; // the money this save handed back
  onHand: OnHandPatch[];
}

// A stored line; productId and skuId are text on a custom entry.
// maxStock: the SKU's on-hand at the invoice's branch.
export interface InvoiceLine {
  productId: number | string | null;
  skuId: number | string | null;
  name: string;
  qty: number;
  price: number;
  tax: number;
  discount: number;
  costPrice: number;
  total: number;
  custom: boolean;
  maxStock: number | null;
}

export interface Invoice {
  id: number;
  invoiceNumber: string;
  status: string;
  branchId: number;
  customer: InvoiceCustomer;
  billDate: string;
  isDelivery: boolean;
  deliveryDate: string;
  totalAmount: number;
  paidAmount: number;
  balanceAmount: number;
  discount: number;
  discountType: BillDiscountType;
  finalTax: number;
  lines: InvoiceLine[];
}

export interface InvoiceListArgs {
  branchId?: number;
  from?: string;
  to?: string;
  status?: string;
  customer?: string;
  number?: string;
  page?: number; // 0-based
  pageSize?: number; // 1..100, 50 when left out
}

export interface InvoiceRow {
  id: number;
  invoice_no: string | null;
  invoice_date: string | null;
  status: string | null;
  total_amount: number | null;
  paid_amount: number | null;
  balance_amount: number | null;
  customer_id: number | null;
  customer_name: string | null;
  branch_id: number | null;
  profit: number | null;
}

export interface Page<Row> {
  rows: Row[];
  total: number;
}

export interface PackageRow {
  id: number;
  package_name: string | null;
  customer_id: number | null;
  customer_name: string | null;
  total_amount: number | null;
  notes: string | null;
  created_at: string | null;
}

export interface PackageItem {
  productId: number | string | null;
  skuId: number | string | null;
  name: string;
  qty: number;
  price: number;
  tax: number;
  discount: number;
  total: number;
  custom: boolean;
  maxStock: number | null;
}

// A deal's lines with the bill discount and tax it was saved with.
export interface PackageContents {
  items: PackageItem[];
  discount: number;
  discountType: BillDiscountType;
  finalTax: number;
}

// ---- point of sale product panel ----------------------------------------------

export type PosTab = 'product' | 'service' | 'package';

export interface PosProduct {
  id: number;
  name: string;
  type: string;
  unit_name: string;
}

// An SKU (or a package) as the product panel offers it; its fields are those
// a cart line is made from.
export interface PosEntry {
  id: number;
  product_id: number | null;
  sku: string;
  variant_label: string;
  displayName: string;
  sale_price: number;
  cost_price: number;
  purchase_price: number;
  tax_percent: number;
  discount_percent: number;
  unit_name: string;
  stock_qty: number;
  cleanSku: string;
  isPackage: boolean;
  parentProduct: PosProduct | null;
}

export interface PosSearchArgs {
  tab: PosTab;
  text: string;
  branchId: number | null;
  limit?: number;
}

export interface PosSearchResult {
  entries: PosEntry[];
  more: boolean;
  exact: PosEntry | null;
  exactIsPrefix: boolean;
  // On the product tab with no exact entry: the code of the service whose
  // code the text is (scanned on the wrong tab).
  serviceCode: string | null;
}

export interface PosCounts {
  product: number;
  service: number;
  package: number;
}

// ---- invoice history, running services, packages ------------------------------

// The history's filter. id: only that invoice, whatever the rest says.
// search: invoice_no or customer name (walk-in when none), ignoring case.
// from/to: YYYY-MM-DD on the invoice's date; status: "all" or blank = any.
export interface InvoiceFilter {
  id?: number | null;
  search?: string;
  from?: string;
  to?: string;
  status?: string;
  branchId?: number | null;
  page?: number; // 0-based
  pageSize?: number; // 1..100, 50 when left out
}

// Figures over every invoice the filter matches, not only the page shown.
export interface InvoiceSummary {
  count: number;
  saleAmount: number;
  cashReceived: number;
  pendingBalance: number;
  netProfit: number;
}

export type SettleStatus = 'paid' | 'partial' | 'unpaid';

export interface SettleArgs {
  id: number;
  status: SettleStatus | null; // null keeps the stored status (e.g. "hold")
  amount: Decimal;
}

export interface SettleResult {
  id: number;
  status: string;
  paidAmount: number;
  balanceAmount: number;
  paymentId: number | null; // the payment row written when paid changed
}

// product_id as stored: an id, or the text of a custom entry ("CUSTOM-...").
export interface QueueItem {
  id: number;
  product_id: number | string | null;
  saved_product_name: string | null;
  current_product_name: string | null;
  quantity: number;
  quantity_consume: number;
}

export interface ConsumeLine {
  id: number;
  consumed: Decimal;
}

export interface PackageListRow {
  id: number;
  package_name: string | null;
  customer_name: string | null;
  total_amount: number | null;
  created_at: string | null;
}

export interface PackageLine {
  id: number;
  product_id: number | string | null; // as stored, like QueueItem's
  product_name: string; // current name, "" when none
  quantity: number;
  unit_price: number;
  discount_val: number;
  tax_val: number;
  total: number;
}

export interface PackageLineEdit {
  id: number;
  quantity: Decimal;
  discount: Decimal;
  tax: Decimal;
}

export interface PackageSaveResult {
  id: number;
  totalAmount: number;
  lines: { id: number; total: number }[];
}

// ---- purchase orders ---------------------------------------------------------------

// A supplier party the order entry offers.
export interface SupplierChoice {
  id: number;
  name: string;
}

export interface PurchaseSetup {
  suppliers: SupplierChoice[]; // active supplier parties by name, at most 200
  skuCount: number; // SKUs in the catalogue
  reference: string; // one no order carries yet
}

// A SKU as the order entry offers it; base_price is its cost price.
export interface PurchaseSku {
  sku_id: number;
  sku: string;
  product_name: string;
  base_price: number;
}

export interface PurchaseSkuMatches {
  rows: PurchaseSku[];
  more: boolean; // more SKUs match than were answered
}

// qty and cost go as typed; the core reads them by decimal rules.
export interface PurchaseOrderLineInput {
  skuId: number;
  qty: Decimal;
  cost: Decimal;
}

export interface PurchaseOrderInput {
  supplierId: number | null;
  branchId: number; // the active branch: the order is received into it
  orderDate: string; // YYYY-MM-DD
  reference?: string; // kept unless an order carries it already
  notes?: string;
  lines: PurchaseOrderLineInput[];
}

export interface SavedPurchaseOrder {
  id: number;
  reference: string;
  total: number;
  status: 'ordered';
  nextReference: string;
}

// A row of the purchase history with its display fields.
export interface PurchaseOrderRow {
  id: number;
  reference: string;
  supplier_id: number | null;
  supplier_name: string; // "Unknown Supplier" when none
  date: string; // order date, else the day stored, else "No Date"
  total: number;
  status: string; // lower case; "pending" when empty
  branch_id: number | null;
  branch_name: string | null;
}

export interface PurchaseOrderLine {
  id: number;
  sku_id: number | null;
  product_name: string; // "Unknown Product" when the SKU is gone
  sku: string; // "N/A" when none
  quantity: number;
  cost: number;
}

export interface PurchaseOrderDetail {
  order: PurchaseOrderRow;
  notes: string | null;
  lines: PurchaseOrderLine[];
}

export interface PurchaseReceipt {
  id: number;
  status: 'received';
  branchId: number;
  onHand: OnHandPatch[];
}

// ---- database tool (read-only) ----------------------------------------------------

export interface DbColumn {
  name: string;
  type: string;
}

export interface DbRows {
  table: string;
  columns: DbColumn[];
  rows: JsonObject[];
  limit: number;
  truncated: boolean; // the table has more rows than were sent (the limit, or the answer's byte cap)
}

export interface DbTableDump {
  table: string;
  columns: DbColumn[];
  rows: JsonObject[];
  truncated: boolean;
}

// ---- store and http ----------------------------------------------------------

export interface StoreArgs {
  path: string; // relative to the per-user data folder
}
export interface StoreKeyArgs extends StoreArgs {
  key: string;
}
export interface StoreLoadOptions {
  autoSave?: boolean | number;
  defaults?: JsonObject;
}

export interface FetchArgs {
  url: string;
  method?: string;
  headers?: Record<string, string> | [string, string][];
  body?: JsonValue;
  timeoutMs?: number;
}

export interface FetchResult {
  status: number;
  ok: boolean;
  headers: Record<string, string>; // lower-case names
  body: JsonValue; // parsed when JSON, else the text; null when empty
}

// ---- parties and the access log ---------------------------------------------------

export type PartyType = 'employee' | 'customer' | 'supplier' | 'partner' | 'investor';

// A row of the party directory; all_roles is the comma-joined party types.
export interface PartyRow {
  id: number;
  name: string;
  job_title: string | null;
  email: string | null;
  phone: string | null;
  mobile: string | null;
  cnic: string | null;
  address_line1: string | null;
  address_line2: string | null;
  city: string | null;
  state: string | null;
  team_id: number | null;
  is_active: boolean;
  branch_id: number | null;
  group_name: string | null;
  all_roles: string;
}

// What the party dialog saves; no id creates a party.
export interface PartyInput {
  id?: number | null;
  types: PartyType[];
  team_id: number | null;
  is_active: boolean;
  name: string;
  job_title?: string | null;
  email: string;
  phone?: string | null;
  mobile?: string | null;
  cnic?: string | null;
  address_line1?: string | null;
  address_line2?: string | null;
  city?: string | null;
  state?: string | null;
}

// A party group; company_id holds its party type.
export interface PartyGroup {
  id?: number | null;
  name: string;
  company_id: PartyType;
}

export interface QuickCustomer {
  name: string;
  email: string | null;
  phone: string | null;
  city: string | null;
  address: string | null;
}

export interface NewCustomer {
  id: number;
  name: string;
  email: string | null;
  phone: string | null;
  city: string | null;
  address_line1: string | null;
  role_type: 'customer';
  branch_id: number;
}

// added false: nothing was stored, because `existing` already has the phone.
export interface QuickCustomerResult {
  added: boolean;
  customer: NewCustomer | null;
  existing: InvoiceCustomer | null;
}

export interface AuditEntry {
  id: number;
  user: string;
  role: string;
  action: string;
  ip: string;
  time: string;
  table_name: string;
  record_id: number;
}

// ---- backups -------------------------------------------------------------------

// Where copies of pos.db go and what the last one did.
export interface BackupStatus {
  folder: string; // where the next copy goes
  localFolder: string; // backups/ beside pos.db
  chosenFolder: string | null;
  chosenMissing: boolean;
  running: boolean;
  progress: number; // 0..100 while running
  lastCopy: string | null;
  lastError: string | null;
  notice: string | null; // a short text for the status bar
  pendingRestore: string | null; // the copy put in place at the next start
}

export interface BackupCopy {
  name: string;
  location: 'local' | 'chosen';
  takenAt: string; // "YYYY-MM-DD HH:MM", local time
  size: number; // bytes
  kind: 'copy' | 'before restore' | 'damaged';
  check: 'passed' | 'failed' | 'not checked';
  checkDetail: string;
}

// ---- the accounting book -----------------------------------------------------------

// Money of the book is whole cents (integers); amounts typed on a screen go
// as the text typed and become cents in the core by decimal rules.
export type Cents = number;

export type AccountType = 'asset' | 'liability' | 'equity' | 'income' | 'expense';

// An account as the chart shows it. balance: its own; rollup: its own plus
// every account under it (what a group shows).
export interface ChartRow {
  id: number;
  parent_id: number | null;
  code: string | null;
  name: string;
  type: string;
  is_group: boolean;
  user_id: number | null;
  account_relation_type: string | null;
  opening_balance_cents: Cents;
  balance: Cents;
  rollup: Cents;
  child_count: number;
  depth: number;
  match: boolean; // a search: the account matches itself, not only a descendant
}

export interface GroupChoice {
  id: number;
  code: string | null;
  name: string;
  type: string;
  depth: number;
}

export interface PostingAccount {
  id: number;
  code: string | null;
  name: string;
  type: string;
}

export interface PartyChoice {
  id: number;
  name: string;
}

export interface NewAccountInput {
  parentId: number | null;
  name: string;
  code: string;
  type: AccountType;
  openingBalance: string;
  isGroup: boolean;
  userId: number | null;
}

export interface JournalLineInput {
  accountId: number | null;
  debit: string;
  credit: string;
}

export interface JournalVoucherInput {
  uuid?: string; // one per voucher: a retry of the same voucher is stored once
  date: string; // YYYY-MM-DD
  description: string;
  lines: JournalLineInput[];
}

export type DeskMode = 'receipt' | 'payment';

export interface DeskEntryInput {
  uuid?: string;
  mode: DeskMode;
  date: string;
  partyAccountId: number | null;
  cashAccountId: number | null;
  amount: string;
  narration: string;
}

export interface Posted {
  id: number;
  uuid: string;
  total: Cents;
  repeated: boolean; // that voucher was posted before; nothing was written now
  lines: { accountId: number; debit: Cents; credit: Cents }[];
}

export interface DeskRow {
  id: number;
  voucher_date: string;
  description: string | null;
  voucher_type: string;
  dr_account: string | null;
  cr_account: string | null;
  total_cents: Cents;
}

export interface LedgerAccount {
  id: number;
  name: string;
  code: string | null;
  type: string;
  is_group: boolean;
  opening_balance_cents: Cents;
}

export interface LedgerRow {
  id: number;
  voucher_id: number;
  date: string;
  voucher_type: string;
  description: string | null;
  debit: Cents;
  credit: Cents;
  running: Cents; // the balance after this line
}

export interface LedgerPage {
  account: LedgerAccount | null;
  opening: Cents; // brought forward: the opening balance and every line before From
  closing: Cents;
  total: number; // lines in the range
  rows: LedgerRow[];
}

export type ClosingFilter = 'all' | 'parties' | 'assets' | 'liabilities' | 'income' | 'expenses';

export interface ClosingRow {
  id: number;
  code: string | null;
  name: string;
  type: string;
  closing: Cents;
}

export interface TrialRow {
  id: number;
  code: string | null;
  name: string;
  type: string;
  debit: Cents;
  credit: Cents;
}

// ---- party search and the dashboard ------------------------------------------------

// A party with one of its accounts (a party with two accounts has two cards).
export interface PartyCard {
  id: number;
  name: string;
  job_title: string | null;
  mobile: string | null;
  phone: string | null;
  email: string | null;
  cnic: string | null;
  address_line1: string | null;
  city: string | null;
  is_active: boolean;
  account_id: number | null;
  balance: Cents | null; // that account's own balance
}

export interface DashboardFigures {
  products: number;
  skus: number;
  invoices: number; // sales only: no quotations, drafts or held carts
  totalSales: number;
  receivable: number;
  payableCents: Cents;
  recovery: number; // 0..100
  debtExposure: number;
  liquidity: number;
  stable: boolean;
}

// ---- rentals -------------------------------------------------------------------

export type RentBasis = 'hour' | 'day' | 'month';
export type AssetCategory = 'machine' | 'vehicle' | 'gadget' | 'staff';
export type DealStatus = 'open' | 'closed' | 'cancelled';

// An active asset of the fleet; supplier_name null: the shop's own.
export interface RentalAsset {
  id: number;
  supplier_id: number | null;
  supplier_name: string | null;
  category: string;
  name: string;
  reg_number: string;
  brand: string;
  model: string;
  color: string;
  engine_no: string;
  chassis_no: string;
  identifier: string | null;
  rate_hourly: number;
  rate_daily: number;
  rate_monthly: number;
  cost_hourly: number;
  cost_daily: number;
  cost_monthly: number;
  security_deposit: number;
  current_meter: number;
  status: string;
}

// What the asset dialog saves: numbers as typed (the core reads them as
// decimals, "" as 0); no id adds an asset. The status is never sent.
export interface AssetInput {
  id?: number | null;
  category: AssetCategory;
  supplier_id: number | null;
  name: string;
  reg_number: string;
  brand: string;
  model: string;
  engine_no: string;
  chassis_no: string;
  color?: string | null;
  identifier: string | null;
  rate_hourly: Decimal;
  rate_daily: Decimal;
  rate_monthly: Decimal;
  cost_hourly: Decimal;
  cost_daily: Decimal;
  cost_monthly: Decimal;
  security_deposit: Decimal;
  current_meter: Decimal;
}

export interface RentalParty {
  id: number;
  name: string;
  username: string | null;
  phone: string | null;
  mobile: string | null;
  email: string | null;
  cnic: string | null;
  address_line1: string | null;
  is_active: boolean;
}

// An item of the deal form: check-out as typed, local date and HH:MM.
export interface DealItemInput {
  id?: number | null; // a stored item of the edited deal
  asset_id: number;
  rent_basis: RentBasis;
  checkout_date: string;
  checkout_time: string;
}

export interface DealInput {
  id?: number | null;
  deal_name: string;
  client_id: number | null;
  guarantor_id: number | null;
  witness_id: number | null;
  items: DealItemInput[];
}

// Moments are UTC stamps; an open deal's qty and amounts are counted to now.
export interface DealItem {
  id: number;
  asset_id: number;
  asset_name: string;
  reg_number: string;
  brand: string;
  identifier: string | null;
  rent_basis: string;
  price_at_time: number;
  qty: number;
  amount: number;
  meter_out: number | null;
  meter_in: number | null;
  current_meter: number;
  time_out: string | null;
  time_in: string | null;
  returned: boolean;
}

export interface RentalDealRecord {
  id: number;
  deal_name: string;
  deal_date: string | null;
  status: string;
  client: RentalParty | null;
  guarantor: RentalParty | null;
  witness: RentalParty | null;
  total_amount: number;
  supplier_cost: number;
  profit: number;
  items: DealItem[];
}

// from/to: local days on the deal's date; status "all" or blank: any.
export interface DealFilter {
  search?: string;
  from?: string;
  to?: string;
  status?: string;
  clientId?: number | null;
  page?: number;
  pageSize?: number;
}

export interface DealRow {
  id: number;
  deal_name: string;
  deal_date: string | null;
  status: string;
  client_id: number | null;
  client_name: string | null;
  client_username: string | null;
  item_count: number;
  out_count: number;
  first_out: string | null;
  last_in: string | null;
  assets: string;
  units: string;
  total_amount: number;
  supplier_cost: number;
  profit: number;
}

export interface DealSummary {
  count: number;
  revenue: number;
  cost: number;
  profit: number;
}

export interface RentalQuote {
  lines: { asset_id: number; rent_basis: string; rate: number; qty: number; amount: number }[];
  total: number;
}

export interface ReturnArgs {
  deal_id: number;
  return_date: string; // local
  return_time: string;
  items: { id: number; meter_in: Decimal | null }[];
}

export interface ReturnResult {
  deal_id: number;
  status: string;
  items: {
    id: number;
    asset_name: string;
    rent_basis: string;
    qty: number;
    rate: number;
    amount: number;
    cost: number;
    meter_out: number;
    meter_in: number;
  }[];
  total_amount: number;
  supplier_cost: number;
}

// ---- receipt printer -------------------------------------------------------------

// This computer's receipt printer (kept per computer, not in the shop's file).
// 'ask': the print dialog each time; 'system': a desktop printer, preselected in the dialog
// (only in the program's own window); 'escpos': the core writes the receipt
// to a receipt printer over the network or through its device file.
export type ReceiptPrinterKind = 'ask' | 'system' | 'escpos';
export type ReceiptCodePage = 'PC437' | 'PC858' | 'WPC1252';

export interface ReceiptPrinterSettings {
  kind: ReceiptPrinterKind;
  printer: string;
  paper: 80 | 58;
  connection: 'network' | 'device';
  host: string;
  port: number;
  device: string;
  columns: number;
  codePage: ReceiptCodePage;
  cut: boolean;
  openDrawer: boolean;
}

export interface ReceiptPrinterStatus {
  settings: ReceiptPrinterSettings;
  // The program's own window runs (a desktop printer can be chosen).
  systemAvailable: boolean;
}

export interface StoredReceiptLine {
  name: string;
  qty: number;
  price: number;
  tax: number;
  discount: number;
  isReturn: boolean;
  isReplace: boolean;
}

export interface StoredReceiptParty {
  name: string;
  address: string;
  phone: string;
}

// What the printed receipt of a stored invoice says (a reprint).
export interface StoredReceipt {
  invoiceId: number;
  invoiceNumber: string;
  invoiceStatus: string;
  takenAt: string;
  date: string;
  time: string;
  customerName: string | null;
  lines: StoredReceiptLine[];
  figures: InvoiceFigures;
  paid: number;
  balance: number;
  change: number;
  refund: number;
  quotation: boolean;
  status: string;
  deliverDate: string;
  company: StoredReceiptParty;
  branch: StoredReceiptParty;
}

export interface DraftReceiptArgs {
  cart: InvoiceCartLine[];
  customerId: number | null;
  editingInvoiceId: number | null;
  invoiceNumber: string;
  payment: Decimal;
  discount: Decimal;
  discountType: BillDiscountType;
  finalTax: Decimal;
  isDelivery: boolean;
  deliveryDate: string;
}

// ---- the map -------------------------------------------------------------------

interface SqlArgs {
  db: string;
  query: string;
  values?: JsonValue[];
}

// ---- head office -------------------------------------------------------------

// The till's head office settings; url never carries a password.
export interface HeadOfficeSettings {
  configured: boolean;
  url: string;
  hasPassword: boolean;
  tillId: string;
  tillName: string;
  afterSale: boolean;
  tillNo: number | null;
}

// password: absent or null keeps the stored one (same address only); "" forgets it.
export interface HeadOfficeSettingsInput {
  url: string;
  password?: string | null;
  tillName: string;
  afterSale?: boolean;
}

export interface ConnectionReport {
  message: string;
  schemaVersion: number;
  tills: number;
  tillNo: number | null;
}

// A table's part of a pass.
export interface SyncPassEvent {
  table: string;
  label: string;
  direction: 'up' | 'down';
  ended: boolean;
  rows: number;
}

export interface SyncPassOutcome {
  passNo: number;
  outcome: 'ok' | 'offline' | 'lost' | 'failed' | 'unconfigured';
  error: string;
  endedAt: string;
  batches: number;
  sent: number;
  received: number;
  conflicts: number;
}

export interface HeadOfficeStatus {
  configured: boolean;
  running: boolean;
  passNo: number;
  batchesDone: number;
  batchesTotal: number;
  progress: number;
  stage: string;
  events: SyncPassEvent[];
  last: SyncPassOutcome | null;
}

export interface CommandMap {
  'accounting.addAccount': { args: { account: NewAccountInput }; result: ChartRow };
  'accounting.chart': {
    args: { parentId?: number | null; search?: string; offset?: number; limit?: number };
    result: Page<ChartRow>;
  };
  'accounting.closing': {
    args: { filter?: ClosingFilter; offset?: number; limit?: number };
    result: Page<ClosingRow> & { sum: Cents };
  };
  'accounting.deskHistory': { args: NoArgs; result: DeskRow[] };
  'accounting.groups': { args: { search?: string; limit?: number }; result: GroupChoice[] };
  'accounting.ledger': {
    args: { accountId: number; from: string; to: string; offset?: number; limit?: number };
    result: LedgerPage;
  };
  'accounting.parties': { args: { search?: string; limit?: number }; result: PartyChoice[] };
  'accounting.postDesk': { args: { entry: DeskEntryInput }; result: Posted };
  'accounting.postJournal': { args: { voucher: JournalVoucherInput }; result: Posted };
  'accounting.postingAccounts': {
    args: { search?: string; order?: 'code' | 'name'; cashOrBank?: boolean; limit?: number };
    result: Page<PostingAccount>;
  };
  'accounting.trialBalance': {
    args: { from: string; to: string; offset?: number; limit?: number };
    result: Page<TrialRow> & { debit: Cents; credit: Cents };
  };
  'accounts.add': { args: NewAccountArgs; result: Account };
  'accounts.list': { args: NoArgs; result: { accounts: Account[]; roles: string[] } };
  'accounts.resetPassword': { args: { login: string; password: string; confirm: string }; result: null };
  'accounts.update': { args: AccountChangeArgs; result: Account };
  'app.info': { args: NoArgs; result: AppInfo };
  'audit.list': { args: { search?: string; limit?: number; offset?: number }; result: Page<AuditEntry> };
  'auth.login': { args: LoginArgs; result: LoginResult };
  'auth.logout': { args: NoArgs; result: Session };
  'auth.session': { args: NoArgs; result: Session };
  'auth.setup': { args: ShopSetupArgs; result: LoginResult & { branchId: number } };
  'backup.cancelRestore': { args: NoArgs; result: BackupStatus };
  'backup.list': { args: { page?: number; pageSize?: number }; result: { rows: BackupCopy[]; total: number } };
  'backup.now': { args: NoArgs; result: BackupStatus };
  'backup.restoreAtNextStart': { args: { name: string; location: BackupCopy['location'] }; result: BackupStatus };
  'backup.setFolder': { args: { folder: string | null }; result: BackupStatus };
  'backup.status': { args: NoArgs; result: BackupStatus };
  'catalog.addLookup': { args: { view?: CatalogView; table: string; fields: LookupFields }; result: OkWithId | LoggedFailure };
  'catalog.adjustStock': {
    args: { skuId: number; quantity: number | string; movementType: 'purchase' | 'return' | 'adjustment'; branchId: number };
    result: QuickEntryResult;
  };
  'catalog.composeSkuCode': {
    args: { form: Pick<ProductForm, 'product_code' | 'code' | 'brand_id' | 'category_id'>; optionIds?: number[] };
    result: { sku: string };
  };
  'catalog.composeSkuCodes': {
    args: { form: Pick<ProductForm, 'product_code' | 'code' | 'brand_id' | 'category_id'>; rows: number[][] };
    result: { skus: string[] };
  };
  'catalog.deleteEntity': { args: { view?: CatalogView; table: string; id: number }; result: Ok | LoggedFailure };
  'catalog.deleteLabelTemplate': { args: { id: number }; result: Ok };
  'catalog.labelTemplates': { args: NoArgs; result: LabelTemplate[] };
  'catalog.lookups': { args: { view?: CatalogView }; result: CatalogLookups };
  'catalog.nextLookupCode': { args: { table: string; attributeId?: number | null }; result: { code: string } };
  'catalog.nextProductCode': { args: NoArgs; result: { code: string } };
  'catalog.picture': { args: { skuId: number }; result: { skuId: number; image: string } };
  'catalog.product': { args: { id: number }; result: ProductDetail };
  'catalog.products': { args: ProductFilter; result: Page<ProductRow> };
  'catalog.profit': { args: { sku: ProfitInput }; result: { net: string; profit: string } };
  'catalog.refreshData': { args: { view?: CatalogView }; result: CatalogData };
  'catalog.saveProduct': {
    args: { view?: CatalogView; form: ProductForm; skus?: SkuInput[]; editId?: number | null };
    result: SavedProduct | LoggedFailure;
  };
  'catalog.saveLabelTemplate': {
    args: { id?: number | null; template_name: string; config_json: string | JsonObject };
    result: OkWithId;
  };
  'catalog.setDefaultLabelTemplate': { args: { id: number }; result: Ok };
  'catalog.skuSearch': { args: { text: string; limit?: number; branchId?: number | null }; result: SkuHit[] };
  'catalog.syncSkuSegment': { args: { segment: SkuSegmentInput }; result: Ok | LoggedFailure };
  'catalog.updateEntity': { args: { table: string; id: number; fields: LookupFields }; result: Ok };
  'company.activeBranch': { args: NoArgs; result: number | null };
  'company.deleteBranch': { args: { id: number }; result: number };
  'company.load': { args: NoArgs; result: Organisation };
  'company.logEverything': { args: NoArgs; result: TableDump[] };
  'company.save': { args: { company: Company; branches?: Branch[] | null }; result: null };
  'company.setActiveBranch': { args: { id: number | null }; result: null };
  'dashboard.figures': { args: NoArgs; result: DashboardFigures };
  'dbtool.dump': { args: NoArgs; result: DbTableDump[] };
  'dbtool.rows': { args: { table: string }; result: DbRows };
  'dbtool.tables': { args: NoArgs; result: string[] };
  'http.fetch': { args: FetchArgs; result: FetchResult };
  'invoice.addCustomer': {
    args: { name: string; phone: string; address: string; branchId: number };
    result: { added: boolean; customer: InvoiceCustomer | null };
  };
  'invoice.deleteAll': { args: InvoiceResetCounts; result: InvoiceResetCounts };
  'invoice.consume': { args: { invoiceId: number; lines: ConsumeLine[] }; result: { id: number; quantity_consume: number }[] };
  'invoice.customers': { args: { search?: string; limit?: number }; result: InvoiceCustomer[] };
  'invoice.items': { args: { invoiceId: number }; result: QueueItem[] };
  'invoice.list': { args: InvoiceListArgs & InvoiceFilter; result: Page<InvoiceRow> };
  'invoice.navigate': { args: { number: string; direction: 'prev' | 'next' }; result: Invoice | null };
  'invoice.open': { args: { key: number | string }; result: Invoice | null };
  'invoice.packageItems': { args: { packageId: number; branchId: number }; result: PackageContents };
  'invoice.packages': { args: { search?: string; page?: number; pageSize?: number }; result: Page<PackageRow> };
  'invoice.previewNumber': { args: { branchId: number }; result: { number: string } };
  'invoice.receipt': { args: { id: number }; result: StoredReceipt };
  'invoice.resetCounts': { args: NoArgs; result: InvoiceResetCounts };
  'invoice.queue': { args: { page?: number; pageSize?: number }; result: Page<InvoiceRow> };
  'invoice.save': { args: InvoiceSaveArgs; result: InvoiceSaveResult };
  'invoice.savePackage': {
    args: {
      name?: string;
      cart: InvoiceCartLine[];
      customerId: number | null;
      discount: Decimal;
      discountType: BillDiscountType;
      finalTax: Decimal;
    };
    result: { id: number; totalAmount: number };
  };
  'invoice.settle': { args: SettleArgs; result: SettleResult };
  'invoice.ship': { args: { id: number }; result: { id: number; status: 'shipped' } };
  'invoice.summary': { args: Omit<InvoiceFilter, 'page' | 'pageSize'>; result: InvoiceSummary };
  'packages.delete': { args: { id: number }; result: { deleted: number } };
  'packages.items': { args: { packageId: number }; result: PackageLine[] };
  'packages.list': { args: { search?: string; page?: number; pageSize?: number }; result: Page<PackageListRow> };
  'packages.save': {
    args: { id: number; name: string; lines: PackageLineEdit[] };
    result: PackageSaveResult;
  };
  'parties.addCustomer': { args: { customer: QuickCustomer; branchId?: number | null }; result: QuickCustomerResult };
  'parties.delete': { args: { id: number }; result: number };
  'parties.deleteGroup': { args: { id: number }; result: number };
  'parties.groups': { args: { limit?: number; offset?: number }; result: Page<PartyGroup & { id: number }> };
  'parties.list': {
    args: { branchId?: number | null; search?: string; limit?: number; offset?: number };
    result: Page<PartyRow>;
  };
  'parties.search': { args: { search: string; limit?: number }; result: PartyCard[] };
  'parties.save': { args: { party: PartyInput; branchId?: number | null }; result: { id: number } };
  'parties.saveGroup': { args: { group: PartyGroup }; result: { id: number } };
  'pos.counts': { args: NoArgs; result: PosCounts };
  'pos.search': { args: PosSearchArgs; result: PosSearchResult };
  'purchasing.list': { args: { search?: string; page?: number; pageSize?: number }; result: Page<PurchaseOrderRow> };
  'purchasing.open': { args: { id: number }; result: PurchaseOrderDetail };
  'purchasing.receive': { args: { id: number }; result: PurchaseReceipt };
  'purchasing.save': { args: PurchaseOrderInput; result: SavedPurchaseOrder };
  'purchasing.setup': { args: NoArgs; result: PurchaseSetup };
  'purchasing.skus': { args: { search: string; limit?: number }; result: PurchaseSkuMatches };
  'receiptPrinter.print': { args: { invoiceId: number; cashSale?: boolean }; result: { printed: true } };
  'receiptPrinter.printDraft': { args: DraftReceiptArgs; result: { printed: true } };
  'receiptPrinter.printers': { args: NoArgs; result: string[] };
  'receiptPrinter.save': { args: { settings: ReceiptPrinterSettings }; result: ReceiptPrinterStatus };
  'receiptPrinter.settings': { args: NoArgs; result: ReceiptPrinterStatus };
  'receiptPrinter.test': { args: { settings: ReceiptPrinterSettings }; result: { printed: true } };
  'rentals.assetChoices': { args: { search?: string; dealId?: number | null; limit?: number }; result: RentalAsset[] };
  'rentals.assets': { args: { search?: string; page?: number; pageSize?: number }; result: Page<RentalAsset> };
  'rentals.cancelDeal': { args: { id: number }; result: { freed: number[] } };
  'rentals.deal': { args: { id: number }; result: RentalDealRecord };
  'rentals.deals': { args: DealFilter; result: Page<DealRow> };
  'rentals.deleteDeal': { args: { id: number }; result: { freed: number[] } };
  'rentals.parties': { args: { search?: string; limit?: number }; result: RentalParty[] };
  'rentals.quote': { args: { deal: DealInput }; result: RentalQuote };
  'rentals.returnItems': { args: ReturnArgs; result: ReturnResult };
  'rentals.returnPreview': { args: ReturnArgs; result: ReturnResult };
  'rentals.saveAsset': { args: { asset: AssetInput }; result: RentalAsset };
  'rentals.saveDeal': { args: { deal: DealInput }; result: RentalDealRecord };
  'rentals.summary': { args: Omit<DealFilter, 'page' | 'pageSize'>; result: DealSummary };
  'rentals.utilisation': { args: NoArgs; result: { rented: number; total: number } };
  'sql.close': { args: { db?: string | null }; result: boolean };
  'sql.execute': { args: SqlArgs; result: [rowsAffected: number, lastInsertId: number] };
  'sql.load': { args: { db: string }; result: string };
  'sql.select': { args: SqlArgs; result: JsonObject[] };
  'stock.adjust': { args: AdjustInput; result: AdjustResult };
  'stock.audit': { args: { skuId: number; branchId: number; count: number; notes?: string }; result: AuditResult };
  'stock.auditLog': { args: { before?: LedgerCursor | null; limit?: number }; result: CursorPage<AuditLogRow, LedgerCursor> };
  'stock.availableSerials': { args: { skuId: number; branchId: number }; result: string[] };
  'stock.branches': { args: NoArgs; result: BranchRecord[] };
  'stock.getMasterData': { args: NoArgs; result: { cats: { name: string | null }[]; brands: { name: string | null }[] } };
  'stock.getStockSummary': { args: { branchId: number }; result: StockSummaryRecord[] };
  'stock.inventoryReport': {
    args: { branchId: number; from: string; to: string; tzOffset?: number; after?: number | null; limit?: number };
    result: CursorPage<InventoryRow, number>;
  };
  'stock.ledger': { args: LedgerFilter; result: CursorPage<StockLedgerRow, LedgerCursor> };
  'stock.offers': {
    args: { text: string; branchId?: number | null; limit?: number; stockableOnly?: boolean };
    result: StockOffer[];
  };
  'stock.procure': {
    args: {
      skuId: number;
      quantity: number | string;
      unitCost?: FormNumber;
      branchId: number;
      supplierId?: number | null;
      reference?: string | null;
      tracking?: { serials?: string[] | string; expiry?: string } | null;
    };
    result: OkWithId;
  };
  'stock.procureBatch': { args: BatchInput; result: Ok & { ids: number[]; stock: OnHand[] } };
  'stock.refreshInventory': {
    args: {
      branchId: number;
      supplierId?: number | null;
      from?: string | null;
      to?: string | null;
      fields?: (keyof StockRecord)[];
    };
    result: { stockList: StockRecord[]; branches: BranchRecord[] };
  };
  'stock.rows': {
    args: { search?: string; before?: LedgerCursor | null; limit?: number };
    result: CursorPage<StockRow, LedgerCursor>;
  };
  'stock.deleteRow': { args: { id: number }; result: Ok };
  'stock.summary': { args: SummaryFilter; result: SummaryPage };
  'stock.summaryLookups': { args: NoArgs; result: { categories: IdName[]; brands: IdName[] } };
  'stock.transfer': {
    args: {
      skuId: number;
      quantity: number | string;
      fromBranchId: number;
      toBranchId: number;
      reference?: string | null;
      tracking?: { serials?: string[] } | null;
    };
    result: TransferResult;
  };
  'stock.updateRow': { args: { row: StockRow }; result: StockRow };
  'store.clear': { args: StoreArgs; result: null };
  'store.delete': { args: StoreKeyArgs; result: boolean };
  'store.entries': { args: StoreArgs; result: [string, JsonValue][] };
  'store.get': { args: StoreKeyArgs; result: JsonValue };
  'store.get_store': { args: StoreArgs; result: string | null };
  'store.has': { args: StoreKeyArgs; result: boolean };
  'store.keys': { args: StoreArgs; result: string[] };
  'store.length': { args: StoreArgs; result: number };
  'store.load': { args: StoreArgs & { options?: StoreLoadOptions }; result: string };
  'store.reload': { args: StoreArgs; result: null };
  'store.reset': { args: StoreArgs; result: null };
  'store.save': { args: StoreArgs; result: null };
  'store.set': { args: StoreKeyArgs & { value: JsonValue }; result: null };
  'store.values': { args: StoreArgs; result: JsonValue[] };
  'sync.pass': { args: NoArgs; result: HeadOfficeStatus };
  'sync.saveSettings': { args: HeadOfficeSettingsInput; result: HeadOfficeSettings };
  'sync.settings': { args: NoArgs; result: HeadOfficeSettings };
  'sync.status': { args: NoArgs; result: HeadOfficeStatus };
  'sync.testConnection': { args: { url?: string | null; password?: string | null }; result: ConnectionReport };
}

export type CommandName = keyof CommandMap;
export type ArgsOf<N extends CommandName> = CommandMap[N]['args'];
export type ResultOf<N extends CommandName> = CommandMap[N]['result'];

// Commands whose arguments may all be left out can be called without them.
type ArgsParam<N extends CommandName> = {} extends ArgsOf<N> ? [args?: ArgsOf<N>] : [args: ArgsOf<N>];

export function call<N extends CommandName>(name: N, ...args: ArgsParam<N>): Promise<ResultOf<N>> {
  return invoke<ResultOf<N>>(name, (args[0] ?? {}) as Record<string, unknown>);
}
