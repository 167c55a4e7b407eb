-- Links an account to a party (a users row) and says what the party is to the shop.
ALTER TABLE accounts ADD COLUMN user_id INTEGER NULL;
ALTER TABLE accounts ADD COLUMN account_relation_type TEXT NULL;
