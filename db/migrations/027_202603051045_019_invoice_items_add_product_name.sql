-- Keeps each invoice line's name as sold, so renaming or deleting a product
-- leaves past invoices unchanged; indexed for searching reports by name.
ALTER TABLE invoice_items ADD COLUMN product_name TEXT;

CREATE INDEX IF NOT EXISTS idx_invoice_items_product_name ON invoice_items(product_name);
