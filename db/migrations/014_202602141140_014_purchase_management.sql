-- Purchasing: suppliers, purchase orders and their lines, payments against an
-- order, the order status log and a running account per supplier.
-- Stock: the stock ledger (one row per movement of one SKU at one branch),
-- the registry of serial-numbered units and the expiry dates of receipts.

CREATE TABLE IF NOT EXISTS suppliers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    contact_person TEXT,
    phone TEXT,
    email TEXT,
    address TEXT,
    opening_balance REAL DEFAULT 0,
    current_balance REAL DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS purchase_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE,
    company_id INTEGER,
    branch_id INTEGER,
    supplier_id INTEGER,
    reference TEXT,
    order_date TEXT NOT NULL,
    expected_date TEXT,
    status TEXT CHECK(status IN ('draft','ordered','received','cancelled')) DEFAULT 'draft',
    total REAL DEFAULT 0,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    deleted_at DATETIME,
    FOREIGN KEY(supplier_id) REFERENCES suppliers(id)
);

-- product_id names the ordered SKU (product_skus.id).
CREATE TABLE IF NOT EXISTS purchase_order_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    purchase_order_id INTEGER,
    product_id INTEGER,
    quantity REAL DEFAULT 0,
    cost_price REAL DEFAULT 0,
    tax REAL DEFAULT 0,
    total REAL DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(purchase_order_id) REFERENCES purchase_orders(id)
);

CREATE TABLE IF NOT EXISTS purchase_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE,
    purchase_order_id INTEGER,
    company_id INTEGER,
    branch_id INTEGER,
    paid_by INTEGER,
    payment_type TEXT CHECK(payment_type IN ('cash','bank','card','online')) DEFAULT 'cash',
    amount REAL DEFAULT 0,
    reference TEXT,
    payment_date TEXT NOT NULL,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(purchase_order_id) REFERENCES purchase_orders(id)
);

CREATE TABLE IF NOT EXISTS purchase_order_status_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    purchase_order_id INTEGER,
    changed_by INTEGER,
    status TEXT CHECK(status IN ('draft','ordered','received','cancelled')),
    note TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

-- The stock ledger: on-hand stock of a SKU at a branch is the sum of its
-- signed quantities.
CREATE TABLE IF NOT EXISTS stock_transactions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sku_id INTEGER NOT NULL,
    user_id INTEGER,
    branch_id INTEGER NOT NULL,
    supplier_id INTEGER,
    type TEXT CHECK(type IN ('in','out','transfer','adjustment')) NOT NULL,
    quantity REAL NOT NULL,
    cost_price REAL DEFAULT 0,
    reference TEXT,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

-- A serial number is unique over the whole shop, whatever the SKU.
CREATE TABLE IF NOT EXISTS serial_registry (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sku_id INTEGER NOT NULL,
    branch_id INTEGER NOT NULL,
    transaction_id INTEGER,
    serial_number TEXT UNIQUE NOT NULL,
    status TEXT CHECK(status IN ('available','sold','returned','damaged')) DEFAULT 'available',
    reference TEXT,
    expiry_date DATE,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS stock_expiry_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sku_id INTEGER NOT NULL,
    branch_id INTEGER NOT NULL,
    transaction_id INTEGER,
    batch_reference TEXT,
    expiry_date DATE NOT NULL,
    initial_quantity REAL,
    remaining_quantity REAL,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS supplier_ledger (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    supplier_id INTEGER NOT NULL,
    type TEXT NOT NULL CHECK(type IN ('purchase','payment','return')),
    amount REAL NOT NULL,
    balance_after REAL NOT NULL,
    reference TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(supplier_id) REFERENCES suppliers(id)
);

CREATE INDEX IF NOT EXISTS idx_po_lookup ON purchase_orders(company_id, branch_id, supplier_id, status);
