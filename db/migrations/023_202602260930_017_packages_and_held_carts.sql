-- Saved carts (deals) that the point of sale can call up again, with their lines.
-- Deleting a package deletes its lines.

CREATE TABLE IF NOT EXISTS packages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE,
    package_name TEXT NOT NULL,
    customer_id INTEGER DEFAULT 0,
    customer_name TEXT DEFAULT 'Walk-in',
    total_amount REAL DEFAULT 0,
    notes TEXT,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS package_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT UNIQUE,
    package_id INTEGER NOT NULL,
    product_id INTEGER NOT NULL,
    variant_id INTEGER,
    product_name TEXT,
    quantity REAL DEFAULT 1,
    unit_price REAL DEFAULT 0,
    tax_val REAL DEFAULT 0,
    discount_val REAL DEFAULT 0,
    total REAL DEFAULT 0,
    attributes TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (package_id) REFERENCES packages(id) ON DELETE CASCADE
);
