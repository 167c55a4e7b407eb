/*
 * Holds the fixed lists that say which tables a pass carries and how each column crosses. An entry
 * names its table, gives every column a Kind and, where that is a reference, the table pointed at;
 * child sets hang under their parent's entry. The trigger and install code in till_store.cpp walks
 * these lists and pastes the names straight into SQL text, so a name here has to be the exact name
 * in pos.db. Both lists are built on first use and handed out by const reference, so all callers
 * share one copy.
 */
#include "core/sync/tables.h"

namespace tradevane::sync {

namespace {
using K = Kind;
}

// Order is a rule here: a table comes after the tables its Ref columns name, those of its children
// included. invoices stands after branches and users, and also after products and product_skus,
// which its lines name. The one exception is categories.parent_id, which points back into its own
// table. install fills the outbox in this same order.
const std::vector<Entity>& entities() {
  // A field left out takes its default from tables.h: units has no naturalKeys, only branches sets
  // lowerKeys, and only invoices turns comesDown off. The named fields have to follow the order of
  // the struct, or the list does not compile.
  static const std::vector<Entity> list{
      {.table = "branches",
       .label = "Branches",
       .columns = {{"company_id", K::Int}, {"name", K::Text}, {"code", K::Text}, {"type", K::Text}, {"address", K::Text},
        {"city", K::Text}, {"state", K::Text}, {"country", K::Text}, {"postal_code", K::Text}, {"manager", K::Text},
        {"phone", K::Text}, {"email", K::Text}, {"currency", K::Text}, {"default_tax", K::Real},
        {"is_active", K::Int}, {"notes", K::Text}},
       .naturalKeys = {"code"},
       .lowerKeys = true},
      // The password and team columns stay on the till: one is a secret, the
      // other names a local group.
      {.table = "users",
       .label = "Users",
       .columns = {{"name", K::Text}, {"username", K::Text}, {"email", K::Text}, {"branch_id", K::Ref, "branches"},
        {"cnic", K::Text}, {"is_active", K::Int}, {"job_title", K::Text}, {"phone", K::Text}, {"mobile", K::Text},
        {"address_line1", K::Text}, {"address_line2", K::Text}, {"city", K::Text}, {"state", K::Text},
        {"country", K::Text}, {"avatar", K::Text}},
       .naturalKeys = {"email", "username"},
       .children = {{"user_companies",
         "user_id",
         "user_types",
         false,
         {{"role_type", K::Text}, {"branch_id", K::Ref, "branches"}, {"company_id", K::Int}}}}},
      {.table = "categories",
       .label = "Categories",
       .columns = {{"name", K::Text}, {"code", K::Text}, {"parent_id", K::Ref, "categories"}, {"is_serial_enabled", K::Int},
        {"is_expiry_enabled", K::Int}},
       .naturalKeys = {"code"}},
      {.table = "brands", .label = "Brands", .columns = {{"name", K::Text}, {"code", K::Text}}, .naturalKeys = {"code"}},
      {.table = "units", .label = "Units", .columns = {{"name", K::Text}, {"short_code", K::Text}}},
      {.table = "product_attributes",
       .label = "Attributes",
       .columns = {{"name", K::Text}, {"code", K::Text}},
       .naturalKeys = {"code"}},
      {.table = "attribute_options",
       .label = "Attribute options",
       .columns = {{"attribute_id", K::Ref, "product_attributes"}, {"value", K::Text}, {"code", K::Text}}},
      {.table = "products",
       .label = "Products",
       .columns = {{"name", K::Text}, {"code", K::Text}, {"category_id", K::Ref, "categories"}, {"brand_id", K::Ref, "brands"},
        {"unit_id", K::Ref, "units"}, {"type", K::Text}, {"created_at", K::Text}, {"deleted_at", K::Text}},
       .naturalKeys = {"code"}},
      {.table = "product_skus",
       .label = "SKUs",
       .columns = {{"product_id", K::Ref, "products"}, {"sku", K::Text}, {"image", K::Text}, {"cost_price", K::Real},
        {"sale_price", K::Real}, {"tax_percent", K::Real}, {"tax_type", K::Text}, {"digital_file_url", K::Text},
        {"discount_percent", K::Real}, {"discount_type", K::Text}, {"overhead_cost", K::Real},
        {"overhead_type", K::Text}, {"created_at", K::Text}, {"wholesale_price", K::Real}, {"online_price", K::Real}},
       .naturalKeys = {"sku"},
       .children = {{"sku_variant_map", "sku_id", "sku_options", false, {{"option_id", K::Ref, "attribute_options"}}}}},
      {.table = "invoices",
       .label = "Invoices",
       .columns = {{"uuid", K::Text}, {"company_id", K::Int}, {"branch_id", K::Ref, "branches"},
        {"customer_id", K::Ref, "users"}, {"invoice_no", K::Text}, {"invoice_date", K::Text}, {"due_date", K::Text},
        {"delivery_date", K::Text}, {"is_delivery", K::Int}, {"total_amount", K::Real}, {"paid_amount", K::Real},
        {"balance_amount", K::Real}, {"status", K::Text}, {"invoice_type", K::Text}, {"created_at", K::Text},
        {"updated_at", K::Text}, {"deleted_at", K::Text}},
       .comesDown = false,
       .children = {{"invoice_items",
         "invoice_id",
         "invoice_items",
         true,
         {{"uuid", K::Text}, {"product_id", K::RefOrText, "products"}, {"variant_id", K::RefOrText, "product_skus"},
          {"product_name", K::Text}, {"quantity", K::Real}, {"quantity_consume", K::Real}, {"unit_price", K::Real},
          {"cost_price", K::Real}, {"tax_val", K::Real}, {"discount_val", K::Real}, {"total", K::Real},
          {"attributes", K::Text}, {"created_at", K::Text}, {"updated_at", K::Text}}},
        {"invoice_payments",
         "invoice_id",
         "invoice_payments",
         true,
         {{"uuid", K::Text}, {"company_id", K::Int}, {"branch_id", K::Ref, "branches"}, {"amount", K::Real},
          {"payment_method", K::Text}, {"payment_date", K::Text}, {"reference", K::Text}, {"created_at", K::Text},
          {"updated_at", K::Text}}}}},
  };
  return list;
}

// Returns null for a name that is not a top-level entry. "invoice_items" gives null, since it
// exists only as a child set of invoices, and so does "stock_transactions", which is a ledger. The
// pointer leads into the static list, so it stays valid and the caller does not own it.
const Entity* findEntity(const std::string& table) {
  for (const Entity& e : entities()) {
    // Compares the text, not the pointers, because the left side is a std::string. Case counts:
    // "Users" does not find "users".
    if (table == e.table) return &e;
  }
  return nullptr;
}

// These tables get no triggers, since triggers() walks entities() only. The two closing flags of
// an entry are comesDown and hasSyncedFlag, in that order: true, true for stock rows and false,
// false for the access log.
const std::vector<Ledger>& ledgers() {
  static const std::vector<Ledger> list{
      {"stock_transactions",
       "Stock",
       {{"sku_id", K::Ref, "product_skus"}, {"user_id", K::Int}, {"branch_id", K::Ref, "branches"},
        {"supplier_id", K::Ref, "users"}, {"type", K::Text}, {"quantity", K::Real}, {"cost_price", K::Real},
        {"reference", K::Text}, {"created_at", K::Text}, {"source_type", K::Text}, {"source_id", K::OwnId},
        {"related_branch_id", K::Ref, "branches"}},
       true,
       true},
      {"audit_logs",
       "Access log",
       {{"action", K::Text}, {"table_name", K::Text}, {"record_id", K::Int}, {"user_id", K::Int},
        {"timestamp", K::Text}, {"payload", K::Text}},
       false,
       false},
  };
  return list;
}

}  // namespace tradevane::sync
