-- Traceability of stock rows: the kind of business source (sale, return,
-- exchange, purchase), the source document's id and, for transfers, the
-- other branch. Invoices get a type, 'sale' unless stated otherwise.

ALTER TABLE stock_transactions ADD COLUMN source_type TEXT;

ALTER TABLE stock_transactions ADD COLUMN source_id INTEGER;

ALTER TABLE stock_transactions ADD COLUMN related_branch_id INTEGER;

CREATE INDEX IF NOT EXISTS idx_stock_source_type ON stock_transactions(source_type);

CREATE INDEX IF NOT EXISTS idx_stock_source_id ON stock_transactions(source_id);

CREATE INDEX IF NOT EXISTS idx_stock_related_branch ON stock_transactions(related_branch_id);

ALTER TABLE invoices ADD COLUMN invoice_type TEXT DEFAULT 'sale';

CREATE INDEX IF NOT EXISTS idx_invoices_type ON invoices(invoice_type);

CREATE INDEX IF NOT EXISTS idx_invoices_branch_type ON invoices(branch_id, invoice_type);
