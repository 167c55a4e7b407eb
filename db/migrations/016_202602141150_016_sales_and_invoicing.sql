-- Sales: invoices with their lines, and individual payments against an invoice.
-- Ids are never reused, so invoice numbers built from them are not reused either.

CREATE TABLE IF NOT EXISTS invoices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE,
    company_id INTEGER,
    branch_id INTEGER,
    customer_id INTEGER,
    invoice_no TEXT UNIQUE,
    invoice_date TEXT NOT NULL,
    due_date TEXT,
    delivery_date TEXT,
    is_delivery INTEGER DEFAULT 0,
    total_amount REAL DEFAULT 0,
    paid_amount REAL DEFAULT 0,
    balance_amount REAL DEFAULT 0,
    status TEXT CHECK(status IN (
        -- Standard Workflow
        'draft', 'quotation', 'sent',
        -- E-commerce / Shipping Workflow
        'pending_payment', 'processing', 'shipped', 'delivered',
        -- Payment/Financial States
        'paid', 'partial', 'unpaid', 'overdue',
        -- Exception Handling
        'hold', 'returned', 'cancelled', 'bad_debt'
    )) DEFAULT 'draft',
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    deleted_at DATETIME
);

CREATE TABLE IF NOT EXISTS invoice_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE,
    invoice_id INTEGER,
    product_id INTEGER,
    variant_id INTEGER,
    quantity REAL DEFAULT 0,
    quantity_consume REAL DEFAULT 0,
    unit_price REAL DEFAULT 0,
    cost_price REAL DEFAULT 0,
    tax_val REAL DEFAULT 0,
    discount_val REAL DEFAULT 0,
    total REAL DEFAULT 0,
    attributes TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS invoice_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE,
    invoice_id INTEGER,
    company_id INTEGER,
    branch_id INTEGER,
    amount REAL DEFAULT 0,
    payment_method TEXT CHECK(payment_method IN ('cash','bank','card','online','cheque')) DEFAULT 'cash',
    payment_date TEXT NOT NULL,
    reference TEXT,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
