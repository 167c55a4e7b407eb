-- Customer relationship tables: organisations and their contacts, leads,
-- deals, activities and communications. Links are plain id columns; rows
-- other than communications are soft-deleted through deleted_at.

CREATE TABLE IF NOT EXISTS crm_companies (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    industry TEXT,
    website TEXT,
    phone TEXT,
    email TEXT,
    address TEXT,
    is_active INTEGER DEFAULT 1,
    is_synced INTEGER DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    deleted_at DATETIME
);

CREATE TABLE IF NOT EXISTS crm_contacts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER,
    first_name TEXT NOT NULL,
    last_name TEXT,
    email TEXT UNIQUE,
    phone TEXT,
    whatsapp_number TEXT,
    job_title TEXT,
    is_synced INTEGER DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    deleted_at DATETIME
);

CREATE TABLE IF NOT EXISTS crm_leads (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    contact_id INTEGER,
    assigned_to INTEGER,
    title TEXT NOT NULL,
    description TEXT,
    status TEXT CHECK(status IN ('new','contacted','qualified','lost','converted')) DEFAULT 'new',
    potential_value REAL,
    expected_close_date TEXT,
    is_synced INTEGER DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    deleted_at DATETIME
);

CREATE TABLE IF NOT EXISTS crm_deals (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    lead_id INTEGER,
    assigned_to INTEGER,
    amount REAL NOT NULL,
    status TEXT CHECK(status IN ('open','won','lost','closed')) DEFAULT 'open',
    closed_at TEXT,
    is_synced INTEGER DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    deleted_at DATETIME
);

CREATE TABLE IF NOT EXISTS crm_activities (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    lead_id INTEGER,
    deal_id INTEGER,
    user_id INTEGER,
    type TEXT CHECK(type IN ('call','email','meeting','note','task','whatsapp')),
    description TEXT,
    scheduled_at TEXT,
    status TEXT CHECK(status IN ('pending','completed','cancelled')) DEFAULT 'pending',
    is_synced INTEGER DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    deleted_at DATETIME
);

CREATE TABLE IF NOT EXISTS crm_communications (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    lead_id INTEGER,
    contact_id INTEGER,
    user_id INTEGER,
    channel TEXT CHECK(channel IN ('email','call','sms','meeting','whatsapp')) DEFAULT 'email',
    notes TEXT,
    whatsapp_number TEXT,
    whatsapp_message TEXT,
    whatsapp_status TEXT CHECK(whatsapp_status IN ('pending','sent','delivered','read')),
    communicated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
