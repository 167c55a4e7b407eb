/*
 * Creates and upgrades the shop's central PostgreSQL schema, checks that its version fits this
 * program, and gives each till its number. Setup walks an ordered list of migration scripts, each
 * run in its own transaction together with the version it reaches, and ends with the same check
 * that callers can make alone. The version row in schema_info is the state everything turns on: it
 * decides which scripts still run and whether the schema is accepted. Setup has to succeed once
 * before a till can be registered, since the tills table comes from the first script.
 */
#include "core/sync/head_office.h"

#include <algorithm>
#include <optional>
#include <string>

namespace tradevane::sync {

namespace {

// Version 1: the shop's tables as the tills send them. Every row a till made
// is keyed by its global id (gid = till number × 2^40 + local id); references
// hold global ids. Rows that come down carry change_seq, numbered in commit
// order (every storing transaction takes one lock first).
constexpr const char* kVersion1 = R"SQL(
CREATE TABLE tradevane.schema_info (
    id int PRIMARY KEY CHECK (id = 1),
    version int NOT NULL,
    shop_id uuid NOT NULL DEFAULT gen_random_uuid(),
    created_at timestamptz NOT NULL DEFAULT now(),
    migrated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE tradevane.tills (
    till_no serial PRIMARY KEY,
    till_id uuid NOT NULL UNIQUE,
    name text NOT NULL,
    registered_at timestamptz NOT NULL DEFAULT now(),
    last_seen_at timestamptz NOT NULL DEFAULT now()
);

-- How far each till's tables have been stored: the last change number (rows
-- that change) or row id (ledgers) of the till's last stored batch.
CREATE TABLE tradevane.till_marks (
    till_no int NOT NULL REFERENCES tradevane.tills,
    stream text NOT NULL,
    high_water bigint NOT NULL,
    batches bigint NOT NULL DEFAULT 0,
    updated_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (till_no, stream)
);

CREATE SEQUENCE tradevane.change_seq;

-- A till's new row found to be another till's row already (same code): its
-- global id stands for the canonical one from then on.
CREATE TABLE tradevane.aliases (
    tbl text NOT NULL,
    gid bigint NOT NULL,
    canonical bigint NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (tbl, gid)
);

CREATE FUNCTION tradevane.canon(p_tbl text, p_gid bigint) RETURNS bigint
LANGUAGE sql STABLE AS $$
    SELECT COALESCE((SELECT canonical FROM tradevane.aliases WHERE tbl = p_tbl AND gid = p_gid), p_gid)
$$;

-- The calendar day of a stored moment ("YYYY-MM-DD..."), NULL when it has none.
CREATE FUNCTION tradevane.day_of(p text) RETURNS date
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF p ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}' THEN
        RETURN make_date(substr(p, 1, 4)::int, substr(p, 6, 2)::int, substr(p, 9, 2)::int);
    END IF;
    RETURN NULL;
EXCEPTION WHEN others THEN
    RETURN NULL;
END
$$;

-- What the daily sales count: every stored invoice but offers, held and
-- draft carts, cancelled and deleted ones.
CREATE FUNCTION tradevane.counts_as_sale(p_status text, p_deleted_at text, p_deleted boolean) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT NOT p_deleted AND p_deleted_at IS NULL
       AND COALESCE(p_status, 'draft') NOT IN ('quotation', 'hold', 'draft', 'cancelled')
$$;

CREATE TABLE tradevane.branches (
    gid bigint PRIMARY KEY, till_no int NOT NULL, deleted boolean NOT NULL DEFAULT false,
    change_seq bigint NOT NULL, changed_by int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    company_id bigint, name text, code text, type text, address text, city text, state text, country text,
    postal_code text, manager text, phone text, email text, currency text, default_tax numeric,
    is_active bigint, notes text
);
CREATE INDEX branches_change ON tradevane.branches (change_seq);
CREATE INDEX branches_code ON tradevane.branches (lower(code));

CREATE TABLE tradevane.users (
    gid bigint PRIMARY KEY, till_no int NOT NULL, deleted boolean NOT NULL DEFAULT false,
    change_seq bigint NOT NULL, changed_by int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    name text, username text, email text, branch_id bigint, cnic text, is_active bigint, job_title text,
    phone text, mobile text, address_line1 text, address_line2 text, city text, state text, country text,
    avatar text
);
CREATE INDEX users_change ON tradevane.users (change_seq);
CREATE INDEX users_email ON tradevane.users (email);
CREATE INDEX users_username ON tradevane.users (username);

CREATE TABLE tradevane.user_types (
    parent_gid bigint NOT NULL, role_type text, branch_id bigint, company_id bigint
);
CREATE INDEX user_types_parent ON tradevane.user_types (parent_gid);

CREATE TABLE tradevane.categories (
    gid bigint PRIMARY KEY, till_no int NOT NULL, deleted boolean NOT NULL DEFAULT false,
    change_seq bigint NOT NULL, changed_by int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    name text, code text, parent_id bigint, is_serial_enabled bigint, is_expiry_enabled bigint
);
CREATE INDEX categories_change ON tradevane.categories (change_seq);
CREATE INDEX categories_code ON tradevane.categories (code);

CREATE TABLE tradevane.brands (
    gid bigint PRIMARY KEY, till_no int NOT NULL, deleted boolean NOT NULL DEFAULT false,
    change_seq bigint NOT NULL, changed_by int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    name text, code text
);
CREATE INDEX brands_change ON tradevane.brands (change_seq);
CREATE INDEX brands_code ON tradevane.brands (code);

CREATE TABLE tradevane.units (
    gid bigint PRIMARY KEY, till_no int NOT NULL, deleted boolean NOT NULL DEFAULT false,
    change_seq bigint NOT NULL, changed_by int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    name text, short_code text
);
CREATE INDEX units_change ON tradevane.units (change_seq);

CREATE TABLE tradevane.product_attributes (
    gid bigint PRIMARY KEY, till_no int NOT NULL, deleted boolean NOT NULL DEFAULT false,
    change_seq bigint NOT NULL, changed_by int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    name text, code text
);
CREATE INDEX product_attributes_change ON tradevane.product_attributes (change_seq);
CREATE INDEX product_attributes_code ON tradevane.product_attributes (code);

CREATE TABLE tradevane.attribute_options (
    gid bigint PRIMARY KEY, till_no int NOT NULL, deleted boolean NOT NULL DEFAULT false,
    change_seq bigint NOT NULL, changed_by int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    attribute_id bigint, value text, code text
);
CREATE INDEX attribute_options_change ON tradevane.attribute_options (change_seq);

CREATE TABLE tradevane.products (
    gid bigint PRIMARY KEY, till_no int NOT NULL, deleted boolean NOT NULL DEFAULT false,
    change_seq bigint NOT NULL, changed_by int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    name text, code text, category_id bigint, brand_id bigint, unit_id bigint, type text, created_at text,
    deleted_at text
);
CREATE INDEX products_change ON tradevane.products (change_seq);
CREATE INDEX products_code ON tradevane.products (code);

CREATE TABLE tradevane.product_skus (
    gid bigint PRIMARY KEY, till_no int NOT NULL, deleted boolean NOT NULL DEFAULT false,
    change_seq bigint NOT NULL, changed_by int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    product_id bigint, sku text, image text, cost_price numeric, sale_price numeric, tax_percent numeric,
    tax_type text, digital_file_url text, discount_percent numeric, discount_type text, overhead_cost numeric,
    overhead_type text, created_at text, wholesale_price numeric, online_price numeric
);
CREATE INDEX product_skus_change ON tradevane.product_skus (change_seq);
CREATE INDEX product_skus_sku ON tradevane.product_skus (sku);
CREATE INDEX product_skus_product ON tradevane.product_skus (product_id);

CREATE TABLE tradevane.sku_options (
    parent_gid bigint NOT NULL, option_id bigint
);
CREATE INDEX sku_options_parent ON tradevane.sku_options (parent_gid);

CREATE TABLE tradevane.invoices (
    gid bigint PRIMARY KEY, till_no int NOT NULL, deleted boolean NOT NULL DEFAULT false,
    change_seq bigint NOT NULL, changed_by int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    uuid text, company_id bigint, branch_id bigint, customer_id bigint, invoice_no text, invoice_date text,
    due_date text, delivery_date text, is_delivery bigint, total_amount numeric, paid_amount numeric,
    balance_amount numeric, status text, invoice_type text, created_at text, updated_at text, deleted_at text,
    invoice_day date
);
CREATE INDEX invoices_day_branch ON tradevane.invoices (invoice_day, branch_id);
CREATE INDEX invoices_no ON tradevane.invoices (invoice_no);

CREATE TABLE tradevane.invoice_items (
    gid bigint PRIMARY KEY, parent_gid bigint NOT NULL, till_no int NOT NULL,
    uuid text, product_id bigint, product_id_text text, variant_id bigint, variant_id_text text,
    product_name text, quantity numeric, quantity_consume numeric, unit_price numeric, cost_price numeric,
    tax_val numeric, discount_val numeric, total numeric, attributes text, created_at text, updated_at text
);
CREATE INDEX invoice_items_parent ON tradevane.invoice_items (parent_gid);

CREATE TABLE tradevane.invoice_payments (
    gid bigint PRIMARY KEY, parent_gid bigint NOT NULL, till_no int NOT NULL,
    uuid text, company_id bigint, branch_id bigint, amount numeric, payment_method text, payment_date text,
    reference text, created_at text, updated_at text
);
CREATE INDEX invoice_payments_parent ON tradevane.invoice_payments (parent_gid);

-- Sales per branch per day, kept in step with invoices by the transaction that
-- stores them, so the report reads a few rows per day whatever the history.
CREATE TABLE tradevane.sales_daily (
    branch_id bigint NOT NULL,
    day date NOT NULL,
    invoices bigint NOT NULL,
    total numeric NOT NULL,
    PRIMARY KEY (day, branch_id)
);

CREATE TABLE tradevane.stock_transactions (
    gid bigint PRIMARY KEY, till_no int NOT NULL, change_seq bigint NOT NULL,
    received_at timestamptz NOT NULL DEFAULT now(),
    sku_id bigint, user_id bigint, branch_id bigint, supplier_id bigint, type text, quantity numeric,
    cost_price numeric, reference text, created_at text, source_type text, source_id bigint,
    related_branch_id bigint
);
CREATE INDEX stock_transactions_change ON tradevane.stock_transactions (change_seq);
CREATE INDEX stock_transactions_branch_sku ON tradevane.stock_transactions (branch_id, sku_id) INCLUDE (quantity);

CREATE TABLE tradevane.audit_logs (
    gid bigint PRIMARY KEY, till_no int NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),
    action text, table_name text, record_id bigint, user_id bigint, timestamp text, payload text
);

-- On-hand per branch and SKU: the sum of every till's ledger rows.
CREATE VIEW tradevane.on_hand AS
    SELECT branch_id, sku_id, sum(quantity) AS quantity
    FROM tradevane.stock_transactions GROUP BY branch_id, sku_id;
)SQL";

}  // namespace

// Setup runs the entries in list order, so versions must rise from one to the next, and the last
// must equal kHeadOfficeSchemaVersion or the closing check of initHeadOffice throws. A database
// already at a version skips its script, so an edit to an old script reaches new head offices
// only; a change for existing ones needs a new entry. The list is built once, on first use, and
// the returned reference stays valid for the life of the program.
const std::vector<HeadOfficeMigration>& headOfficeMigrations() {
  static const std::vector<HeadOfficeMigration> list{{1, "the shop's tables, tills, marks and aliases", kVersion1}};
  return list;
}

namespace {

// Two inits at once wait for each other instead of racing on CREATE.
constexpr const char* kInitLock = "SELECT pg_advisory_xact_lock(7461002)";

// Gives the version stored in schema_info, or nothing when the table or its row does not exist. It
// takes no lock itself: initHeadOffice calls it with the setup lock held, so that the answer
// cannot be changed by another init before it is acted on, while checkHeadOffice simply reads the
// present state.
std::optional<int> currentVersion(pg::Connection& conn) {
  // to_regclass gives NULL for an unknown table or schema where a direct SELECT would raise an
  // error, and an error inside a transaction would make PostgreSQL reject the statements after it.
  // This lets the question be asked on an empty database in the middle of setup.
  const pg::Result schema = conn.exec("SELECT to_regclass('tradevane.schema_info') IS NOT NULL");
  // PostgreSQL writes a boolean as "t" or "f" in text form.
  if (schema.text(0, 0) != "t") return std::nullopt;
  const pg::Result version = conn.exec("SELECT version FROM tradevane.schema_info WHERE id = 1");
  if (version.rows() == 0) return std::nullopt;
  return static_cast<int>(version.integer(0, 0));
}

// Shared by setup and check, so both refuse a newer schema with the same words.
std::string newerText(int found) {
  return "The head office's schema is version " + std::to_string(found) + ", newer than this program knows (" +
         std::to_string(kHeadOfficeSchemaVersion) + "). Install the newer Tradevane on this computer first.";
}

}  // namespace

// Brings the schema up to the newest version and reports where it started, where it ended and the
// shop's id. Running it again on a current head office skips every script and just reports. If a
// script fails, the migrations committed before it stay, and the next run resumes after them. The
// result's "from" is the version seen at the start, so when two inits overlap, the one that waited
// can report a step from 0 to 1 that the other carried out.
InitResult initHeadOffice(pg::Connection& conn) {
  InitResult result;
  {
    // A transaction of its own for the groundwork: the scripts create their tables inside the
    // schema, so it has to exist before the first one runs.
    pg::PgTransaction tx(conn);
    // The lock belongs to the transaction and is released when that ends, so it must be taken
    // after the transaction opens, and taken again for each migration below.
    conn.exec(kInitLock);
    conn.exec("CREATE SCHEMA IF NOT EXISTS tradevane");
    const std::optional<int> found = currentVersion(conn);
    // A schema from a newer program is refused before any migration is considered, and before the
    // commit.
    if (found && *found > kHeadOfficeSchemaVersion) throw pg::PgError(pg::Failure::Schema, newerText(*found));
    // No version counts as 0, below every entry of the list, so a new database gets all the
    // scripts.
    result.from = found.value_or(0);
    tx.commit();
  }
  for (const HeadOfficeMigration& m : headOfficeMigrations()) {
    // Skips what was already in place at the start without opening a transaction or waiting for
    // the lock.
    if (m.version <= result.from) continue;
    // Script and version row are committed together. PostgreSQL can roll back CREATE statements
    // too, so a failure halfway leaves neither half the tables nor a version that claims them.
    pg::PgTransaction tx(conn);
    conn.exec(kInitLock);
    // Another init may have gone ahead while this one waited.
    if (currentVersion(conn).value_or(0) >= m.version) continue;
    // The script must come before the version is written: on a new database it is version 1 that
    // creates schema_info.
    conn.execScript(m.script);
    // The first migration inserts the row, and the column defaults give it the shop's id and
    // creation time. Later ones meet the conflict and change only version and migrated_at, so the
    // shop keeps its id through every upgrade.
    conn.exec(
        "INSERT INTO tradevane.schema_info (id, version) VALUES (1, $1::int) "
        "ON CONFLICT (id) DO UPDATE SET version = excluded.version, migrated_at = now()",
        {std::to_string(m.version)});
    tx.commit();
  }
  // Reads the outcome back from the database instead of assuming it, which also covers migrations
  // that another init did. It throws if the list did not end at the version this program needs.
  const HeadOfficeInfo info = checkHeadOffice(conn);
  result.to = info.version;
  result.shopId = info.shopId;
  return result;
}

// Returns only when the stored version is exactly the one this program knows. A missing, newer or
// older schema each throws a Schema failure whose message tells the user which remedy applies: run
// init, install the newer program, or run init to upgrade. It changes nothing in the database.
HeadOfficeInfo checkHeadOffice(pg::Connection& conn) {
  const std::optional<int> found = currentVersion(conn);
  const std::string where = conn.address().display;
  if (!found) {
    throw pg::PgError(pg::Failure::Schema, "The head office at " + where +
                                               " has no Tradevane schema yet: run `tradevane head-office init` with "
                                               "its address once.");
  }
  if (*found > kHeadOfficeSchemaVersion) throw pg::PgError(pg::Failure::Schema, newerText(*found));
  if (*found < kHeadOfficeSchemaVersion) {
    throw pg::PgError(pg::Failure::Schema, "The head office's schema is version " + std::to_string(*found) +
                                               "; this program needs " + std::to_string(kHeadOfficeSchemaVersion) +
                                               ": run `tradevane head-office init` with its address to bring it up "
                                               "to date.");
  }
  // The row is known to exist here, because the version was just read from it. The cast gives the
  // uuid in its text form.
  const pg::Result shop = conn.exec("SELECT shop_id::text FROM tradevane.schema_info WHERE id = 1");
  return HeadOfficeInfo{*found, shop.text(0, 0)};
}

// Registers a till, or finds it again by its tillId: the unique key turns a repeated call into an
// update, so the till keeps its number while its name and last_seen_at are refreshed. The number
// must stay the same because it is part of every global id: row 5 of till 2 is 2 × 1099511627776 +
// 5 = 2199023255557. One statement does it all, so two tills registering at once cannot get the
// same number.
TillRegistration registerTill(pg::Connection& conn, const std::string& tillId, const std::string& name) {
  // DO UPDATE is needed even when the name is unchanged: with DO NOTHING, PostgreSQL returns no
  // row for a till that already exists, and there would be no number to read.
  const pg::Result row = conn.exec(
      "INSERT INTO tradevane.tills (till_id, name) VALUES ($1::uuid, $2) "
      "ON CONFLICT (till_id) DO UPDATE SET name = excluded.name, last_seen_at = now() "
      "RETURNING till_no, (SELECT count(*) FROM tradevane.tills)",
      {tillId, name});
  TillRegistration out;
  // For the first till of a new shop the statement returns number 1 and a count of 0; taking the
  // larger of the two below reports 1 till.
  out.tillNo = row.integer(0, 0);
  // The count's snapshot misses a till registered by this very statement.
  out.tills = std::max<std::int64_t>(row.integer(0, 1), out.tillNo);
  return out;
}

}  // namespace tradevane::sync
