-- People and firms: every party (staff, customers, suppliers, partners,
-- investors) is a row of users, typed by its user_companies rows; groups,
-- permissions, teams and free attributes of users.

CREATE TABLE IF NOT EXISTS user_roles (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    company_id INTEGER,
    is_synced INTEGER DEFAULT 1
);

CREATE TABLE IF NOT EXISTS user_permissions (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    module TEXT,
    is_synced INTEGER DEFAULT 1
);

CREATE TABLE IF NOT EXISTS user_role_permissions (
    id INTEGER PRIMARY KEY,
    role_id INTEGER,
    permission_id INTEGER,
    is_synced INTEGER DEFAULT 1,
    UNIQUE(role_id, permission_id)
);

CREATE TABLE IF NOT EXISTS user_teams (
    id INTEGER PRIMARY KEY,
    company_id INTEGER,
    name TEXT NOT NULL,
    is_synced INTEGER DEFAULT 1
);

CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    username TEXT UNIQUE,
    email TEXT UNIQUE,
    password TEXT,
    team_id INTEGER,
    branch_id,
    cnic TEXT,
    is_active INTEGER DEFAULT 1,
    job_title TEXT,
    phone TEXT,
    mobile TEXT,
    address_line1 TEXT,
    address_line2 TEXT,
    city TEXT,
    state TEXT,
    country TEXT,
    avatar TEXT,
    is_synced INTEGER DEFAULT 1
);

CREATE TABLE IF NOT EXISTS user_companies (
    id INTEGER PRIMARY KEY,
    user_id INTEGER,
    company_id INTEGER,
    branch_id INTEGER,
    role_type TEXT CHECK(role_type IN ('employee','customer','supplier','partner','investor')) DEFAULT 'employee',
    is_synced INTEGER DEFAULT 1
);

CREATE TABLE IF NOT EXISTS user_attributes (
    id INTEGER PRIMARY KEY,
    user_id INTEGER,
    company_id INTEGER,
    attribute_name TEXT,
    value TEXT,
    attribute_type TEXT DEFAULT 'string',
    is_synced INTEGER DEFAULT 1
);
