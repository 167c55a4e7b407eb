-- Instalment sales and lending: loan products, applications, loans,
-- guarantors, collateral, repayment schedules, payments, penalties, the loan
-- ledger, reschedule requests and recovery visits. Links are plain id
-- columns (customers, guarantors and collectors are users).

CREATE TABLE IF NOT EXISTS install_products (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    interest_rate REAL DEFAULT 0,
    interest_type TEXT CHECK(interest_type IN ('flat','reducing')) DEFAULT 'flat',
    max_duration_months INTEGER DEFAULT 12,
    min_amount REAL DEFAULT 0,
    max_amount REAL DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS install_applications (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    customer_id INTEGER NOT NULL,
    product_id INTEGER NOT NULL,
    requested_amount REAL NOT NULL,
    requested_months INTEGER NOT NULL,
    status TEXT CHECK(status IN ('pending','approved','rejected','cancelled')) DEFAULT 'pending',
    remarks TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS install_loans (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE NOT NULL,
    application_id INTEGER,
    customer_id INTEGER NOT NULL,
    product_id INTEGER NOT NULL,
    loan_amount REAL NOT NULL,
    down_payment REAL DEFAULT 0,
    net_financed REAL NOT NULL,
    interest_rate REAL DEFAULT 0,
    interest_type TEXT CHECK(interest_type IN ('flat','reducing')) DEFAULT 'flat',
    duration_months INTEGER NOT NULL,
    monthly_installment REAL NOT NULL,
    start_date TEXT NOT NULL,
    status TEXT CHECK(status IN ('active','completed','defaulted','written_off')) DEFAULT 'active',
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS install_guarantors (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    loan_id INTEGER NOT NULL,
    guarantor_id INTEGER NOT NULL,
    relation TEXT,
    phone TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS install_collateral (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    loan_id INTEGER NOT NULL,
    type TEXT NOT NULL,
    description TEXT,
    estimated_value REAL,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS install_schedules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    loan_id INTEGER NOT NULL,
    installment_no INTEGER NOT NULL,
    due_date TEXT NOT NULL,
    amount REAL NOT NULL,
    principal REAL,
    interest REAL,
    status TEXT CHECK(status IN ('pending','paid','late','partial')) DEFAULT 'pending',
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS install_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE NOT NULL,
    loan_id INTEGER NOT NULL,
    schedule_id INTEGER,
    collector_id INTEGER,
    amount REAL NOT NULL,
    penalty REAL DEFAULT 0,
    method TEXT CHECK(method IN ('cash','bank','online','mobile_wallet')) NOT NULL,
    reference TEXT,
    payment_date TEXT NOT NULL,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS install_penalties (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    schedule_id INTEGER NOT NULL,
    amount REAL NOT NULL,
    is_waived INTEGER DEFAULT 0,
    remarks TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS install_ledger (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    loan_id INTEGER NOT NULL,
    type TEXT CHECK(type IN ('debit','credit')) NOT NULL,
    reason TEXT NOT NULL,
    amount REAL NOT NULL,
    entry_date TEXT NOT NULL,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS install_reschedules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    loan_id INTEGER NOT NULL,
    status TEXT CHECK(status IN ('pending','approved','rejected')) DEFAULT 'pending',
    extended_months INTEGER DEFAULT 0,
    new_installment REAL,
    reason TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS install_recovery_visits (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    loan_id INTEGER NOT NULL,
    collector_id INTEGER,
    visit_date TEXT NOT NULL,
    notes TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
