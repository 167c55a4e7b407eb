-- Tracking gatekeepers on categories (serial numbers, expiry dates per
-- receipt), unit conversion factors per product (recipe and stock logic of a
-- restaurant), and an audit trail of batch corrections.

ALTER TABLE categories ADD COLUMN is_serial_enabled INTEGER DEFAULT 0;

ALTER TABLE categories ADD COLUMN is_expiry_enabled INTEGER DEFAULT 0;

CREATE TABLE IF NOT EXISTS uom_conversions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id INTEGER NOT NULL,
    from_unit_id INTEGER NOT NULL,
    to_unit_id INTEGER NOT NULL,
    factor REAL NOT NULL,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

-- Losses, damage and counting corrections of a batch.
CREATE TABLE IF NOT EXISTS stock_adjustments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    batch_id INTEGER NOT NULL,
    quantity_change REAL NOT NULL,
    reason TEXT NOT NULL,
    user_id INTEGER,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (batch_id) REFERENCES stock_batches(id)
);

CREATE INDEX IF NOT EXISTS idx_uom_product ON uom_conversions(product_id);

CREATE INDEX IF NOT EXISTS idx_adjustments_batch ON stock_adjustments(batch_id);
