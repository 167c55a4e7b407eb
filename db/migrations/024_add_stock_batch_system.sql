-- Stock batches: per-branch lots of a SKU with their own cost and remaining
-- quantity, meant to become the source of truth for stock on hand. Stock
-- rows and serial numbers get a link to the batch they belong to.

CREATE TABLE IF NOT EXISTS stock_batches (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sku_id INTEGER NOT NULL,
    branch_id INTEGER NOT NULL,
    batch_code TEXT,
    cost_price REAL NOT NULL,
    initial_quantity REAL NOT NULL,
    remaining_quantity REAL NOT NULL,
    expiry_date DATE,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

ALTER TABLE stock_transactions ADD COLUMN batch_id INTEGER;

ALTER TABLE serial_registry ADD COLUMN batch_id INTEGER;

CREATE INDEX IF NOT EXISTS idx_batch_sku ON stock_batches(sku_id, remaining_quantity);

CREATE INDEX IF NOT EXISTS idx_transactions_batch ON stock_transactions(batch_id);
