-- Product catalogue: the segments that SKU codes are built from (seeded with
-- the three core segments), categories, brands, units, attribute types and
-- their options, products, their SKUs, the options that make up each SKU, and
-- saved barcode label layouts.
-- Rentals: hireable assets, hire deals, the assets hired under each deal and
-- the visits of recurring services under a deal.

CREATE TABLE IF NOT EXISTS sku_config (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    segment_key TEXT UNIQUE,
    segment_label TEXT,
    segment_length INTEGER,
    sequence_order INTEGER,
    is_active INTEGER DEFAULT 1
);

CREATE TABLE IF NOT EXISTS categories (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    code TEXT UNIQUE,
    parent_id INTEGER DEFAULT NULL,
    FOREIGN KEY(parent_id) REFERENCES categories(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS brands (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT,
    code TEXT UNIQUE
);

CREATE TABLE IF NOT EXISTS units (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT,
    short_code TEXT
);

CREATE TABLE IF NOT EXISTS product_attributes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT,
    code TEXT UNIQUE
);

CREATE TABLE IF NOT EXISTS attribute_options (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    attribute_id INTEGER,
    value TEXT,
    code TEXT,
    FOREIGN KEY(attribute_id) REFERENCES product_attributes(id) ON DELETE CASCADE
);

-- category_id, brand_id and unit_id are plain references: a product outlives
-- the lookup rows it names.
CREATE TABLE IF NOT EXISTS products (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT,
    code TEXT UNIQUE,
    category_id INTEGER,
    brand_id INTEGER,
    unit_id INTEGER,
    type TEXT CHECK(type IN ('stockable','service','digital')) DEFAULT 'stockable',
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    deleted_at DATETIME
);

CREATE TABLE IF NOT EXISTS product_skus (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id INTEGER,
    sku TEXT UNIQUE,
    image TEXT,
    cost_price REAL DEFAULT 0,
    sale_price REAL DEFAULT 0,
    tax_percent REAL DEFAULT 0,
    tax_type TEXT DEFAULT 'percent',
    digital_file_url TEXT,
    discount_percent REAL DEFAULT 0,
    discount_type TEXT DEFAULT 'percent',
    overhead_cost REAL DEFAULT 0,
    overhead_type TEXT DEFAULT 'fixed',
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY(product_id) REFERENCES products(id) ON DELETE CASCADE
);

-- A SKU without rows here is the product's plain variant.
CREATE TABLE IF NOT EXISTS sku_variant_map (
    sku_id INTEGER,
    option_id INTEGER,
    FOREIGN KEY(sku_id) REFERENCES product_skus(id) ON DELETE CASCADE,
    FOREIGN KEY(option_id) REFERENCES attribute_options(id) ON DELETE CASCADE,
    PRIMARY KEY (sku_id, option_id)
);

-- The core segments; OR IGNORE keeps a second run from adding them again.
INSERT OR IGNORE INTO sku_config (segment_key, segment_label, segment_length, sequence_order, is_active) VALUES
    ('product', 'Product ID', 5, 1, 1),
    ('brand', 'Brand', 2, 2, 1),
    ('category', 'Category', 2, 3, 1);

CREATE TABLE IF NOT EXISTS barcode_templates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    template_name TEXT UNIQUE,
    config_json TEXT,
    is_default INTEGER DEFAULT 0
);

-- Rental ids are plain rowids (no AUTOINCREMENT).
CREATE TABLE IF NOT EXISTS rental_assets (
    id INTEGER PRIMARY KEY,
    supplier_id INTEGER,
    branch_id INTEGER,
    category TEXT CHECK(category IN ('staff', 'machine', 'vehicle', 'gadget')),
    name TEXT NOT NULL,
    reg_number TEXT,
    brand TEXT,
    model TEXT,
    color TEXT,
    engine_no TEXT,
    chassis_no TEXT,
    identifier TEXT UNIQUE,
    rate_hourly REAL DEFAULT 0.0,
    rate_daily REAL DEFAULT 0.0,
    rate_monthly REAL DEFAULT 0.0,
    cost_hourly REAL DEFAULT 0.0,
    cost_daily REAL DEFAULT 0.0,
    cost_monthly REAL DEFAULT 0.0,
    security_deposit REAL DEFAULT 0.0,
    current_meter REAL DEFAULT 0.0,
    status TEXT DEFAULT 'available',
    is_active INTEGER DEFAULT 1,
    is_synced INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS rental_deals (
    id INTEGER PRIMARY KEY,
    deal_name TEXT NOT NULL,
    deal_date TEXT,
    client_id INTEGER,
    guarantor_id INTEGER,
    witness_id INTEGER,
    supplier_cost REAL DEFAULT 0.0,
    branch_id INTEGER,
    total_amount REAL DEFAULT 0.0,
    status TEXT DEFAULT 'open',
    is_synced INTEGER DEFAULT 0,
    FOREIGN KEY(client_id) REFERENCES users(id),
    FOREIGN KEY(guarantor_id) REFERENCES users(id),
    FOREIGN KEY(witness_id) REFERENCES users(id)
);

CREATE TABLE IF NOT EXISTS rental_deal_items (
    id INTEGER PRIMARY KEY,
    deal_id INTEGER,
    asset_id INTEGER,
    rent_basis TEXT,
    price_at_time REAL,
    qty REAL DEFAULT 1,
    meter_out REAL,
    meter_in REAL,
    time_out DATETIME,
    time_in DATETIME,
    checkin_date TEXT,
    checkin_time TEXT,
    checkout_date TEXT,
    checkout_time TEXT,
    FOREIGN KEY(deal_id) REFERENCES rental_deals(id),
    FOREIGN KEY(asset_id) REFERENCES rental_assets(id)
);

CREATE TABLE IF NOT EXISTS rental_service_logs (
    id INTEGER PRIMARY KEY,
    deal_id INTEGER,
    service_name TEXT,
    visit_number INTEGER,
    status TEXT DEFAULT 'pending',
    completion_date TEXT,
    notes TEXT,
    FOREIGN KEY(deal_id) REFERENCES rental_deals(id)
);
