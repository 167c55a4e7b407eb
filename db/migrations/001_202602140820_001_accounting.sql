-- Accounting book: fiscal periods, the chart of accounts, vouchers and their
-- lines, cost centres, journal entries, the per-account running ledger, tax
-- lines, fixed assets, budgets, bank reconciliations and the audit trail.
-- Money columns hold whole hundredths of the currency unit.
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS fiscal_periods (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    is_closed INTEGER DEFAULT 0 CHECK(is_closed IN (0,1))
);

CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent_id INTEGER REFERENCES accounts(id) ON DELETE RESTRICT,
    branch_id INTEGER NOT NULL,
    currency_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    code TEXT UNIQUE,
    slug TEXT UNIQUE NOT NULL,
    type TEXT NOT NULL CHECK(type IN ('asset','liability','equity','income','expense')),
    level INTEGER DEFAULT 1,
    is_group INTEGER DEFAULT 0,
    is_system INTEGER DEFAULT 0,
    opening_balance_cents BIGINT DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS vouchers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE NOT NULL,
    branch_id INTEGER NOT NULL,
    fiscal_period_id INTEGER REFERENCES fiscal_periods(id),
    currency_id INTEGER NOT NULL,
    exchange_rate REAL DEFAULT 1.0,
    voucher_type TEXT NOT NULL CHECK(voucher_type IN ('sale','purchase','receipt','payment','journal','contra','depreciation')),
    status TEXT DEFAULT 'draft' CHECK(status IN ('draft','posted','voided','reversed')),
    reference TEXT,
    description TEXT,
    voucher_date TEXT NOT NULL,
    total_debit_cents BIGINT DEFAULT 0,
    total_credit_cents BIGINT DEFAULT 0,
    posted_by INTEGER,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    posted_at DATETIME
);

-- Created before voucher_lines, which refers to it.
CREATE TABLE IF NOT EXISTS cost_centers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    branch_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    code TEXT UNIQUE
);

CREATE TABLE IF NOT EXISTS voucher_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    party_id INTEGER,
    cost_center_id INTEGER REFERENCES cost_centers(id),
    debit_cents BIGINT DEFAULT 0,
    credit_cents BIGINT DEFAULT 0,
    description TEXT
);

CREATE TABLE IF NOT EXISTS journal_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id),
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    party_id INTEGER,
    entry_date TEXT NOT NULL,
    debit_cents BIGINT DEFAULT 0,
    credit_cents BIGINT DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS account_ledger (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    journal_entry_id INTEGER NOT NULL REFERENCES journal_entries(id),
    entry_date TEXT NOT NULL,
    balance_cents BIGINT DEFAULT 0
);

CREATE TABLE IF NOT EXISTS tax_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_line_id INTEGER REFERENCES voucher_lines(id) ON DELETE CASCADE,
    tax_name TEXT NOT NULL,
    tax_rate REAL NOT NULL,
    tax_amount_cents BIGINT NOT NULL
);

CREATE TABLE IF NOT EXISTS fixed_assets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER REFERENCES accounts(id),
    depreciation_account_id INTEGER REFERENCES accounts(id),
    name TEXT NOT NULL,
    purchase_date TEXT NOT NULL,
    purchase_value_cents BIGINT NOT NULL,
    salvage_value_cents BIGINT DEFAULT 0,
    useful_life_months INTEGER NOT NULL,
    current_value_cents BIGINT NOT NULL
);

CREATE TABLE IF NOT EXISTS budgets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fiscal_period_id INTEGER REFERENCES fiscal_periods(id),
    account_id INTEGER REFERENCES accounts(id),
    allocated_amount_cents BIGINT NOT NULL,
    spent_amount_cents BIGINT DEFAULT 0
);

CREATE TABLE IF NOT EXISTS reconciliation_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER REFERENCES accounts(id),
    statement_date TEXT NOT NULL,
    statement_balance_cents BIGINT NOT NULL,
    ledger_balance_cents BIGINT NOT NULL,
    is_reconciled INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS audit_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    action TEXT NOT NULL,
    table_name TEXT NOT NULL,
    record_id INTEGER NOT NULL,
    user_id INTEGER,
    timestamp DATETIME DEFAULT CURRENT_TIMESTAMP,
    payload JSON
);

CREATE INDEX idx_voucher_status_date ON vouchers(status, voucher_date);
CREATE INDEX idx_ledger_running_bal ON account_ledger(account_id, entry_date);
CREATE INDEX idx_journal_party ON journal_entries(party_id);
CREATE INDEX idx_accounts_hierarchy ON accounts(parent_id, level);
