-- Electronic tax-invoicing tables: taxpayer clients, tax invoices and their
-- items, the log of exchanges with the tax authority's interface, named tax
-- rates and per-company interface settings. Links are plain id columns.

CREATE TABLE IF NOT EXISTS fbr_clients (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE NOT NULL,
    company_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    ntn TEXT,
    strn TEXT,
    email TEXT,
    phone TEXT,
    country TEXT DEFAULT 'Pakistan',
    address TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS fbr_invoices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE NOT NULL,
    company_id INTEGER NOT NULL,
    branch_id INTEGER,
    client_id INTEGER NOT NULL,
    invoice_number TEXT UNIQUE NOT NULL,
    invoice_date TEXT NOT NULL,
    total_amount REAL DEFAULT 0,
    total_tax REAL DEFAULT 0,
    currency TEXT CHECK(currency IN ('PKR','USD','EUR','GBP')) DEFAULT 'PKR',
    status TEXT CHECK(status IN ('draft','submitted','approved','rejected','cancelled')) DEFAULT 'draft',
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS fbr_invoice_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL,
    description TEXT NOT NULL,
    quantity REAL DEFAULT 1,
    unit_price REAL DEFAULT 0,
    tax_rate REAL DEFAULT 0,
    tax_amount REAL DEFAULT 0,
    total REAL DEFAULT 0,
    item_code TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS fbr_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER,
    endpoint TEXT NOT NULL,
    request_payload TEXT,
    response_payload TEXT,
    status TEXT CHECK(status IN ('success','error','pending')) DEFAULT 'pending',
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS fbr_tax_rates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    country TEXT DEFAULT 'Pakistan',
    tax_name TEXT NOT NULL,
    tax_rate REAL DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS fbr_settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL,
    api_base_url TEXT,
    api_key TEXT,
    client_id TEXT,
    client_secret TEXT,
    is_active INTEGER DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
