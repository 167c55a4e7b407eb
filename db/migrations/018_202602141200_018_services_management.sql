-- Service contracts: packages and their items, deals selling a package to a
-- customer, the per-period usage ledger of each deal item, delivery activity
-- logs and resources assigned to a deal. The trigger counts a delivery on
-- the ledger row when its activity log becomes 'completed'; remaining_qty
-- may never drop below zero, so a delivery beyond the allocation is refused.

CREATE TABLE IF NOT EXISTS service_packages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    duration_type TEXT,
    base_price REAL DEFAULT 0.0
);

CREATE TABLE IF NOT EXISTS service_package_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    package_id INTEGER,
    item_type TEXT,
    item_reference_id INTEGER,
    item_name_alt TEXT,
    qty_per_period INTEGER DEFAULT 1,
    FOREIGN KEY(package_id) REFERENCES service_packages(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS service_deals (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    customer_id INTEGER NOT NULL,
    package_id INTEGER NOT NULL,
    deal_title TEXT,
    start_date TEXT DEFAULT CURRENT_DATE,
    end_date TEXT,
    status TEXT DEFAULT 'active',
    billing_cycle_type TEXT,
    FOREIGN KEY(package_id) REFERENCES service_packages(id)
);

CREATE TABLE IF NOT EXISTS service_usage_ledger (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    deal_id INTEGER,
    package_item_id INTEGER,
    total_allocated INTEGER,
    total_delivered INTEGER DEFAULT 0,
    remaining_qty INTEGER CHECK (remaining_qty >= 0),
    current_period TEXT,
    FOREIGN KEY(deal_id) REFERENCES service_deals(id) ON DELETE CASCADE,
    FOREIGN KEY(package_item_id) REFERENCES service_package_items(id)
);

CREATE TABLE IF NOT EXISTS service_activity_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ledger_id INTEGER,
    worker_id INTEGER,
    asset_id INTEGER,
    status TEXT DEFAULT 'pending',
    delivery_date TEXT,
    notes TEXT,
    FOREIGN KEY(ledger_id) REFERENCES service_usage_ledger(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS service_deal_resources (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    deal_id INTEGER,
    resource_type TEXT,
    resource_id INTEGER,
    FOREIGN KEY(deal_id) REFERENCES service_deals(id) ON DELETE CASCADE
);

CREATE TRIGGER IF NOT EXISTS service_sync_usage_tracking
AFTER UPDATE OF status ON service_activity_logs
FOR EACH ROW
WHEN NEW.status = 'completed' AND OLD.status <> 'completed'
BEGIN
    UPDATE service_usage_ledger
    SET total_delivered = total_delivered + 1,
        remaining_qty = total_allocated - (total_delivered + 1)
    WHERE id = NEW.ledger_id;
END;
