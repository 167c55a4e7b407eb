-- The organisation: the company (the program works with the row whose id is 1)
-- and its branches. Deleting a company deletes its branches.

CREATE TABLE IF NOT EXISTS companies (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    legal_name TEXT,
    company_code TEXT UNIQUE,
    industry TEXT,
    ownership TEXT,
    founded_year TEXT,
    ntn TEXT,
    strn TEXT,
    is_active BOOLEAN DEFAULT 1,
    filer_status TEXT,
    currency TEXT DEFAULT 'PKR',
    default_tax REAL DEFAULT 18.0,
    fiscal_year TEXT,
    email TEXT,
    phone TEXT,
    support_phone TEXT,
    website TEXT,
    address TEXT,
    logo TEXT
);

CREATE TABLE IF NOT EXISTS branches (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    code TEXT,
    type TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    country TEXT,
    postal_code TEXT,
    manager TEXT,
    phone TEXT,
    email TEXT,
    currency TEXT,
    default_tax REAL,
    is_active BOOLEAN DEFAULT 1,
    notes TEXT,
    FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_branches_company_id ON branches(company_id);
