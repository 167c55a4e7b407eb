-- Two more price lists per SKU besides the counter price: wholesale and online.

ALTER TABLE product_skus ADD COLUMN wholesale_price REAL DEFAULT 0;

ALTER TABLE product_skus ADD COLUMN online_price REAL DEFAULT 0;
