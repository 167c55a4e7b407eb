// catalog.* and stock.*: argument parsing, the records each screen family
// expects, and which failures are raised to the caller and which are only
// logged (the diagnostic lines go to stderr with the operation's prefix).
#include "core/inventory/inventory_commands.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>

#include "core/core_commands.h"
#include "core/inventory/catalog_rules.h"
#include "core/inventory/catalog_service.h"
#include "core/inventory/stock_service.h"
#include "db/database_service.h"
#include "ipc/router.h"

namespace tradevane::inventory {
namespace {

using ipc::CommandError;
using ipc::Json;

// An empty message prints the prefix alone, without a trailing space; the success lines are logged
// that way.
void logLine(const std::string& prefix, const std::string& message = {}) {
  std::cerr << (message.empty() ? prefix : prefix + " " + message) << std::endl;
}

// ---- arguments -------------------------------------------------------------

bool absent(const Json& args, const char* name) {
  // A missing name, a null value and args that are not an object all count as absent. Callers test
  // this before they use at(name), which would throw for a missing name.
  return !args.is_object() || !args.contains(name) || args.at(name).is_null();
}

// Gives none for anything but a number or a text, so true is not read as 1. Text goes through
// parseDecimal, and a none from there is passed on for the caller to judge.
std::optional<double> parseNumber(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parseDecimal(value.get<std::string>());
  return std::nullopt;
}

// Only null and "" count as empty; a text of spaces goes on to the number parser.
bool emptyValue(const Json& value) {
  return value.is_null() || (value.is_string() && value.get<std::string>().empty());
}

double numberValue(const Json& value, const std::string& name) {
  if (auto v = parseNumber(value)) return *v;
  throw CommandError(400, name + " must be a number");
}

// A number field of a form: empty means 0.
double numberOr0(const Json& object, const char* name) {
  // The empty test has to come first, because numberValue refuses a null with a 400.
  if (absent(object, name) || emptyValue(object.at(name))) return 0;
  return numberValue(object.at(name), name);
}

// For figures a command cannot do without: a null is not taken as 0 here, as it is by numberOr0.
double numberArg(const Json& args, const char* name) { return numberValue(ipc::requireArg(args, name), name); }

Id idValue(const Json& value, const std::string& name) {
  // Integers are taken directly, so a large id does not pass through a double and lose digits.
  if (value.is_number_integer()) return value.get<Id>();
  // Handles ids sent as text or as a floating number: "12" and 12.0 give 12, while 12.5 is
  // refused. The bound 9.0e15 lies under 2^53, where whole doubles are still exact, so the cast
  // cannot change the id. NaN fails the first comparison and infinity the second.
  if (auto v = parseNumber(value); v && std::floor(*v) == *v && std::fabs(*v) < 9.0e15) {
    return static_cast<Id>(*v);
  }
  throw CommandError(400, name + " must be an id");
}

Id idArg(const Json& args, const char* name) { return idValue(ipc::requireArg(args, name), name); }

std::optional<Id> optId(const Json& object, const char* name) {
  // An empty text means that no id was chosen, not that a bad one was sent.
  if (absent(object, name) || emptyValue(object.at(name))) return std::nullopt;
  return idValue(object.at(name), name);
}

std::optional<std::string> optText(const Json& object, const char* name) {
  if (absent(object, name)) return std::nullopt;
  const Json& v = object.at(name);
  if (v.is_string()) return v.get<std::string>();
  // A code made of digits may arrive as a number, so 42 becomes "42". Booleans, lists and objects
  // are refused. Unlike optId, an empty text is kept as a value.
  if (v.is_number()) return v.dump();
  throw CommandError(400, std::string(name) + " must be text");
}

// Follows the truth rules of JavaScript: null, 0 and "" are false, but the texts "0" and "false"
// are true, and so are an empty list and an empty object.
bool truthy(const Json& object, const char* name) {
  if (absent(object, name)) return false;
  const Json& v = object.at(name);
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get<std::string>().empty();
  return true;
}

const Json& objectArg(const Json& args, const char* name) {
  const Json& v = ipc::requireArg(args, name);
  if (!v.is_object()) throw CommandError(400, std::string("argument ") + name + " must be an object");
  return v;
}

// The accepted names are those in the name fields of kRules; a new view has to be added in both
// places. "catalog" is handed to stringArg as the fallback.
CatalogView viewArg(const Json& args) {
  const std::string view = ipc::stringArg(args, "view", "catalog");
  if (view == "catalog") return CatalogView::Catalog;
  if (view == "inventory") return CatalogView::Inventory;
  if (view == "product") return CatalogView::Product;
  throw CommandError(400, "unknown catalogue view " + view);
}

ProductForm parseForm(const Json& form) {
  ProductForm f;
  f.name = optText(form, "name");
  f.category_id = optId(form, "category_id");
  f.brand_id = optId(form, "brand_id");
  f.unit_id = optId(form, "unit_id");
  f.type = optText(form, "type");
  // code is read only when product_code is missing or null. An empty product_code is present, so
  // it wins over a filled code.
  f.product_code = absent(form, "product_code") ? optText(form, "code") : optText(form, "product_code");
  f.is_digital = truthy(form, "is_digital");
  f.is_service = truthy(form, "is_service");
  return f;
}

std::vector<Id> idList(const Json& object, const char* name) {
  std::vector<Id> out;
  if (absent(object, name)) return out;
  const Json& list = object.at(name);
  if (!list.is_array()) throw CommandError(400, std::string(name) + " must be a list");
  // One bad element refuses the whole list. Order and repeated ids pass through unchanged.
  for (const Json& v : list) out.push_back(idValue(v, name));
  return out;
}

std::vector<SkuInput> parseSkus(const Json& list) {
  if (!list.is_array()) throw CommandError(400, "argument skus must be a list");
  std::vector<SkuInput> out;
  // Rows keep the order they came in, and one malformed row refuses the whole save before the
  // database is asked for.
  for (const Json& row : list) {
    if (!row.is_object()) throw CommandError(400, "each SKU row must be an object");
    SkuInput s;
    // A missing, null or empty id marks the row as a new SKU.
    s.id = optId(row, "id");
    s.sku = optText(row, "sku");
    s.cost_price = numberOr0(row, "cost_price");
    s.sale_price = numberOr0(row, "sale_price");
    s.wholesale_price = numberOr0(row, "wholesale_price");
    s.online_price = numberOr0(row, "online_price");
    s.tax_percent = numberOr0(row, "tax_percent");
    s.discount_percent = numberOr0(row, "discount_percent");
    s.overhead_cost = numberOr0(row, "overhead_cost");
    s.digital_file_url = optText(row, "digital_file_url");
    s.image = optText(row, "image");
    s.tax_type = optText(row, "tax_type");
    s.discount_type = optText(row, "discount_type");
    s.overhead_type = optText(row, "overhead_type");
    s.option_ids = idList(row, "option_ids");
    out.push_back(std::move(s));
  }
  return out;
}

Fields parseFields(const Json& fields) {
  if (!fields.is_object()) throw CommandError(400, "argument fields must be an object");
  Fields out;
  // The Json object type keeps its members in insertion order, so the columns come out as the
  // caller listed them.
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const Json& v = it.value();
    db::Value value;
    // Integers must be tested before numbers in general, because is_number is true for both and 5
    // would otherwise be passed on as 5.0. Booleans become the integers 1 and 0; lists and objects
    // are refused, as a column takes one plain value.
    if (v.is_null())
      value = nullptr;
    else if (v.is_boolean())
      value = static_cast<std::int64_t>(v.get<bool>() ? 1 : 0);
    else if (v.is_number_integer())
      value = v.get<std::int64_t>();
    else if (v.is_number())
      value = v.get<double>();
    else if (v.is_string())
      value = v.get<std::string>();
    else
      throw CommandError(400, "field " + it.key() + " must be a plain value");
    out.emplace_back(it.key(), std::move(value));
  }
  return out;
}

// len and pos as integers, 0 when not a number.
std::int64_t intOr0(const Json& object, const char* name) {
  if (absent(object, name)) return 0;
  auto v = parseNumber(object.at(name));
  // Cuts towards zero: 3.9 gives 3 and -3.9 gives -3. The bound stays below 2^63, about 9.22e18,
  // from where on the cast would be undefined. NaN fails the comparison and gives 0.
  return v && std::fabs(*v) < 9.0e18 ? static_cast<std::int64_t>(*v) : 0;
}

SegmentInput parseSegment(const Json& s) {
  SegmentInput out;
  // Must come before the reads of id below, where at() would throw a library error instead of this
  // 400 with its text.
  if (absent(s, "id")) throw CommandError(400, "the segment needs its id");
  // The key is text, so a numeric id is written out: 7 becomes "7".
  out.key = s.at("id").is_string() ? s.at("id").get<std::string>() : s.at("id").dump();
  out.label = optText(s, "label");
  out.len = intOr0(s, "len");
  out.pos = intOr0(s, "pos");
  out.enabled = truthy(s, "enabled");
  return out;
}

// ---- results ---------------------------------------------------------------

template <class T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// An object from fields whose names are distinct by construction: appended
// in order without the lookups and checks of the general initialiser (the
// stock list may hold a hundred thousand of them).
Json record(std::initializer_list<std::pair<std::string, Json>> fields) {
  // emplace_back does not look for an existing key, so a name given twice would appear twice in
  // the answer. Members go out in the order the call lists them.
  Json j = Json::object();
  auto& members = j.get_ref<Json::object_t&>();
  members.reserve(fields.size());
  for (const auto& field : fields) members.emplace_back(field.first, field.second);
  return j;
}

Json toJson(const Category& c) {
  return record({{"id", c.id},
                 {"name", c.name},
                 {"code", opt(c.code)},
                 {"parent_id", opt(c.parent_id)},
                 {"is_serial_enabled", opt(c.is_serial_enabled)},
                 {"is_expiry_enabled", opt(c.is_expiry_enabled)}});
}
Json toJson(const Brand& b) { return record({{"id", b.id}, {"name", opt(b.name)}, {"code", opt(b.code)}}); }
Json toJson(const Unit& u) { return record({{"id", u.id}, {"name", opt(u.name)}, {"short_code", opt(u.short_code)}}); }
Json toJson(const Attribute& a) { return record({{"id", a.id}, {"name", opt(a.name)}, {"code", opt(a.code)}}); }
Json toJson(const AttributeOption& o) {
  return record({{"id", o.id}, {"attribute_id", opt(o.attribute_id)}, {"value", opt(o.value)}, {"code", opt(o.code)}});
}

// The Product view gets the row id as a number, the other two the key as text. The type rule
// differs too: Inventory goes by the prefix "attr", Product by the three fixed core keys, and
// Catalog gets no type. So the key "attr_7" is an attribute in both typed views, but a key "unit"
// is core for Inventory and an attribute for Product.
Json segmentJson(CatalogView view, const SkuSegment& s) {
  Json j = Json::object();
  if (view == CatalogView::Product)
    j["id"] = s.rowId;
  else
    j["id"] = s.key;
  j["label"] = s.label;
  j["len"] = s.len;
  j["pos"] = s.pos;
  j["enabled"] = s.enabled;
  if (view == CatalogView::Inventory) {
    j["type"] = s.key.rfind("attr", 0) == 0 ? "attribute" : "core";
  } else if (view == CatalogView::Product) {
    const bool core = s.key == "product" || s.key == "brand" || s.key == "category";
    j["type"] = core ? "core" : "attribute";
  }
  return j;
}

// The brief form for the Catalog view: a NULL price goes out as 0 and a NULL code as "", so the
// screen cannot tell them from a stored 0 or "". It leaves out product_id, created_at,
// variant_label and the tax, discount and overhead types.
Json catalogSkuJson(const Sku& s) {
  return record({{"id", s.id},
                 {"sku", s.sku.value_or("")},
                 {"sale_price", s.sale_price.value_or(0)},
                 {"wholesale_price", s.wholesale_price.value_or(0)},
                 {"online_price", s.online_price.value_or(0)},
                 {"cost_price", s.cost_price.value_or(0)},
                 {"tax_percent", s.tax_percent.value_or(0)},
                 {"discount_percent", s.discount_percent.value_or(0)},
                 {"overhead_cost", s.overhead_cost.value_or(0)},
                 {"digital_file_url", s.digital_file_url.value_or("")},
                 {"image", s.image.value_or("")},
                 {"option_ids", s.option_ids}});
}

// Unlike catalogSkuJson, this keeps NULL apart from 0 and "": an unset sale_price goes out as
// null, a stored 0 as 0.
Json fullSkuJson(const Sku& s) {
  return record({{"id", s.id},
                 {"product_id", opt(s.product_id)},
                 {"sku", opt(s.sku)},
                 {"image", opt(s.image)},
                 {"cost_price", opt(s.cost_price)},
                 {"sale_price", opt(s.sale_price)},
                 {"tax_percent", opt(s.tax_percent)},
                 {"tax_type", opt(s.tax_type)},
                 {"digital_file_url", opt(s.digital_file_url)},
                 {"discount_percent", opt(s.discount_percent)},
                 {"discount_type", opt(s.discount_type)},
                 {"overhead_cost", opt(s.overhead_cost)},
                 {"overhead_type", opt(s.overhead_type)},
                 {"created_at", opt(s.created_at)},
                 {"wholesale_price", opt(s.wholesale_price)},
                 {"online_price", opt(s.online_price)},
                 {"variant_label", opt(s.variant_label)},
                 {"option_ids", s.option_ids}});
}

Json productJson(CatalogView view, const Product& p) {
  Json j = record({{"id", p.id},
                   {"name", opt(p.name)},
                   {"code", opt(p.code)},
                   {"category_id", opt(p.category_id)},
                   {"brand_id", opt(p.brand_id)},
                   {"unit_id", opt(p.unit_id)},
                   {"type", opt(p.type)},
                   {"created_at", opt(p.created_at)},
                   {"deleted_at", opt(p.deleted_at)},
                   {"cat_name", opt(p.cat_name)}});
  // Added at this point because members go out in the order they are set, which puts the flags
  // between cat_name and brand_name. The other views get no flag members at all, rather than false
  // ones.
  if (view == CatalogView::Catalog) {
    j["is_serial_enabled"] = p.is_serial_enabled;
    j["is_expiry_enabled"] = p.is_expiry_enabled;
  }
  j["brand_name"] = opt(p.brand_name);
  j["unit_name"] = opt(p.unit_name);
  Json variants = Json::array();
  for (const auto& s : p.variants) {
    // The SKU form follows the same view as the product around it, so one answer never mixes brief
    // and full SKUs.
    variants.push_back(view == CatalogView::Catalog ? catalogSkuJson(s) : fullSkuJson(s));
  }
  j["variants"] = std::move(variants);
  return j;
}

Json toJson(const StockRecord& r) {
  return record({{"sku_id", r.sku_id},
                 {"product_name", opt(r.product_name)},
                 {"sku", opt(r.sku)},
                 {"current_stock", r.current_stock},
                 {"cost_price", r.cost_price}});
}
Json toJson(const BranchRecord& b) { return record({{"id", b.id}, {"name", b.name}}); }
Json toJson(const SummaryRecord& r) {
  return record({{"sku_id", r.sku_id},
                 {"sku", opt(r.sku)},
                 {"product_name", opt(r.product_name)},
                 {"brand_name", r.brand_name},
                 {"cat_name", r.cat_name},
                 {"available_stock", opt(r.available_stock)}});
}

template <class T>
Json listJson(const std::vector<T>& rows) {
  // The toJson overloads sit in the unnamed namespace, where argument-dependent lookup does not
  // find them. A new row type therefore needs its overload declared above this template, or the
  // call will not compile.
  Json out = Json::array();
  for (const auto& r : rows) out.push_back(toJson(r));
  return out;
}

Json catalogJson(CatalogView view, const Catalog& c) {
  // Products and segments look different in each view, so they are built with the view at hand;
  // listJson serves the lists that have one form for all views.
  Json products = Json::array();
  for (const auto& p : c.products) products.push_back(productJson(view, p));
  Json segments = Json::array();
  for (const auto& s : c.segments) segments.push_back(segmentJson(view, s));
  return record({{"products", std::move(products)},
                 {"categories", listJson(c.categories)},
                 {"brands", listJson(c.brands)},
                 {"units", listJson(c.units)},
                 {"attributes", listJson(c.attributes)},
                 {"attributeOptions", listJson(c.attributeOptions)},
                 {"skuSettings", {{"segments", std::move(segments)}}}});
}

Json namesJson(const std::vector<std::optional<std::string>>& names) {
  Json out = Json::array();
  // The braces build an object with one member, not a two-element array. A NULL name is kept as
  // {"name": null}, so the list has as many entries as it was given.
  for (const auto& n : names) out.push_back({{"name", opt(n)}});
  return out;
}

Json okJson(Json extra = Json::object()) {
  Json j = {{"ok", true}};
  // Members of extra are set after ok, so {"id": 7} gives ok and id side by side. An "ok" inside
  // extra would replace the true set above.
  for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
  return j;
}

// ---- failure policy --------------------------------------------------------

// Rethrows the current exception in the form the router answers: bad input
// as a 400 with its text, anything else unchanged.
[[noreturn]] void raise() {
  // Must be called from inside a catch block: a bare throw with no exception being handled ends
  // the program. Only InvalidInput is translated, so a CommandError keeps the status it was made
  // with.
  try {
    throw;
  } catch (const InvalidInput& e) {
    throw CommandError(400, e.what());
  }
}

// A failure the screen is not told about: logged, answered as ok=false.
Json logged(const char* prefix, const std::exception& e) {
  logLine(prefix, e.what());
  return record({{"ok", false}, {"error", e.what()}});
}

// The pos.db connection, with the ledger's indexes made sure of once per
// connection (a closed and reopened database gets them checked again).
class PosConnection {
 public:
  explicit PosConnection(db::DatabaseService& service) : service_(service) {}

  std::shared_ptr<db::Database> get() {
    // Asked for on each call instead of being cached; indexed_ only serves to recognise a
    // connection that has been handled before.
    auto db = service_.get(db::kPosDb);
    // Held during ensureIndexes too, so a second command waits instead of starting on a connection
    // whose indexes are still being made.
    std::lock_guard lock(mutex_);
    // The weak pointer does not keep a closed database alive. Once that object is gone, lock()
    // gives null, which differs from db even if the new connection happens to sit at the same
    // address, so the indexes are checked again.
    if (indexed_.lock() != db) {
      ensureIndexes(*db);
      // Set only after ensureIndexes has returned: if it throws, the connection stays unmarked and
      // the next command tries again.
      indexed_ = db;
    }
    return db;
  }

 private:
  db::DatabaseService& service_;
  std::mutex mutex_;
  std::weak_ptr<db::Database> indexed_;
};

void registerCatalogCommands(ipc::Router& router, const std::shared_ptr<PosConnection>& pos) {
  router.add("catalog.refreshData", [pos](const Json& args) -> Json {
    // Read outside the try, so an unknown view is answered as a 400 without a refresh error in the
    // log.
    const CatalogView view = viewArg(args);
    try {
      auto db = pos->get();
      Json out = catalogJson(view, CatalogService(*db).load(view));
      if (view == CatalogView::Catalog) logLine("Catalog Data Refreshed Successfully");
      return out;
    } catch (const std::exception& e) {
      const char* prefix = view == CatalogView::Catalog     ? "Catalog Refresh Error:"
                           : view == CatalogView::Inventory ? "Database Refresh Error:"
                                                            : "Refresh Error:";
      // Has to come before raise, which never returns. The log gets the text for every kind of
      // failure, while the caller sees a 400 only for InvalidInput.
      logLine(prefix, e.what());
      raise();
    }
  });

  router.add("catalog.saveProduct", [pos](const Json& args) -> Json {
    const CatalogView view = viewArg(args);
    const ProductForm form = parseForm(objectArg(args, "form"));
    // rows is read only when skus is missing or null. With neither, the list is empty, which on an
    // update asks for a product without SKUs.
    const std::vector<SkuInput> skus =
        parseSkus(absent(args, "skus") ? (absent(args, "rows") ? Json::array() : args.at("rows")) : args.at("skus"));
    const std::optional<Id> editId = optId(args, "editId");
    // Only this view insists on a name. The check sits before the try, so a blank name is answered
    // without opening the database or logging a save error.
    if (view == CatalogView::Catalog) {
      // Stays true until a character other than white space turns up, so a missing name, "" and "
      // " are all refused. The cast is needed because isspace is undefined for negative char
      // values.
      bool blank = true;
      for (char c : form.name.value_or("")) blank = blank && std::isspace(static_cast<unsigned char>(c));
      if (blank) throw CommandError(400, "Product Name is required!");
    }
    try {
      auto db = pos->get();
      const Id id = CatalogService(*db).saveProduct(view, form, skus, editId);
      if (view == CatalogView::Product) logLine("Product saved successfully!");
      return okJson({{"id", id}});
    } catch (const std::exception& e) {
      // Covers only what fails inside the try. Arguments that cannot be parsed are raised as a 400
      // for this view as well.
      if (view == CatalogView::Inventory) return logged("Save Product Error:", e);
      logLine(view == CatalogView::Catalog ? "SQL SAVE ERROR:" : "CRITICAL SAVE ERROR:", e.what());
      raise();
    }
  });

  router.add("catalog.deleteEntity", [pos](const Json& args) -> Json {
    const CatalogView view = viewArg(args);
    const std::string table = ipc::stringArg(args, "table");
    const Id id = idArg(args, "id");
    try {
      auto db = pos->get();
      CatalogService(*db).deleteEntity(view, table, id);
      return okJson();
    } catch (const std::exception& e) {
      // The other two views get the failure raised, and no line is logged for them here.
      if (view == CatalogView::Inventory) return logged("Delete Entity Error:", e);
      raise();
    }
  });

  router.add("catalog.addLookup", [pos](const Json& args) -> Json {
    const CatalogView view = viewArg(args);
    const std::string table = ipc::stringArg(args, "table");
    const Fields fields = parseFields(ipc::requireArg(args, "fields"));
    try {
      auto db = pos->get();
      const Id id = CatalogService(*db).addLookup(view, table, fields);
      return okJson({{"id", id}});
    } catch (const std::exception& e) {
      // The split differs from saveProduct and deleteEntity: here Catalog is answered ok=false
      // just like Inventory, and only Product has the failure raised.
      if (view != CatalogView::Product) return logged("Add Lookup Error:", e);
      raise();
    }
  });

  router.add("catalog.updateEntity", [pos](const Json& args) -> Json {
    const std::string table = ipc::stringArg(args, "table");
    const Id id = idArg(args, "id");
    const Fields fields = parseFields(ipc::requireArg(args, "fields"));
    try {
      auto db = pos->get();
      CatalogService(*db).updateEntity(table, id, fields);
      return okJson();
    } catch (const std::exception&) {
      // The command takes no view, so a failed update is raised to each screen family alike.
      raise();
    }
  });

  router.add("catalog.syncSkuSegment", [pos](const Json& args) -> Json {
    const SegmentInput segment = parseSegment(objectArg(args, "segment"));
    try {
      auto db = pos->get();
      CatalogService(*db).syncSkuSegment(segment);
      return okJson();
    } catch (const std::exception& e) {
      // Answers ok=false whichever screen asks, even for InvalidInput. A segment without an id
      // fails earlier, in parseSegment outside the try, and is raised as a 400.
      return logged("Sync SKU Error:", e);
    }
  });

  // The quick stock entry of the inventory master: it names the branch it
  // books into; purchases and returns come in, adjustments keep their sign.
  router.add("catalog.adjustStock", [pos](const Json& args) -> Json {
    QuickEntry entry;
    entry.skuId = idArg(args, "skuId");
    entry.quantity = numberArg(args, "quantity");
    entry.movementType = ipc::stringArg(args, "movementType");
    entry.branchId = idArg(args, "branchId");
    try {
      auto db = pos->get();
      return okJson({{"id", StockService(*db).quickEntry(entry)}});
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("catalog.composeSkuCode", [pos](const Json& args) -> Json {
    const Json& formJson = objectArg(args, "form");
    SkuCodeForm form;
    // Same choice between product_code and code as in parseForm. Keep the two alike, so that the
    // code shown to the user is composed from the product code a save would take.
    form.product_code =
        absent(formJson, "product_code") ? optText(formJson, "code") : optText(formJson, "product_code");
    form.brand_id = optId(formJson, "brand_id");
    form.category_id = optId(formJson, "category_id");
    const std::vector<Id> optionIds = idList(args, "optionIds");
    try {
      auto db = pos->get();
      // Takes no view from the caller: the lookups are read by the Catalog rules whichever screen
      // asks.
      return record({{"sku", composeSkuCode(form, optionIds, CatalogService(*db).loadLookups(CatalogView::Catalog))}});
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("catalog.nextProductCode", [pos](const Json&) -> Json {
    auto db = pos->get();
    return record({{"code", CatalogService(*db).proposeProductCode()}});
  });

  router.add("catalog.nextLookupCode", [pos](const Json& args) -> Json {
    const std::string table = ipc::stringArg(args, "table");
    const std::optional<Id> attributeId = optId(args, "attributeId");
    try {
      auto db = pos->get();
      return record({{"code", CatalogService(*db).proposeLookupCode(table, attributeId)}});
    } catch (const std::exception&) {
      raise();
    }
  });

  // The two profit figures of a SKU row as the lists and designers show them.
  router.add("catalog.profit", [](const Json& args) -> Json {
    const Json& row = objectArg(args, "sku");
    // Filled from the request alone, without the database, so the figures can be shown for a row
    // that is not saved yet. Missing or empty amounts count as 0, while a missing type stays none
    // for the formulas to handle.
    Sku sku;
    sku.sale_price = numberOr0(row, "sale_price");
    sku.cost_price = numberOr0(row, "cost_price");
    sku.overhead_cost = numberOr0(row, "overhead_cost");
    sku.tax_percent = numberOr0(row, "tax_percent");
    sku.discount_percent = numberOr0(row, "discount_percent");
    sku.discount_type = optText(row, "discount_type");
    sku.overhead_type = optText(row, "overhead_type");
    return record({{"net", calcNet(sku)}, {"profit", inventoryProfitFigure(&sku)}});
  });
}

void registerStockCommands(ipc::Router& router, const std::shared_ptr<PosConnection>& pos) {
  router.add("stock.refreshInventory", [pos](const Json& args) -> Json {
    StockFilter filter;
    // A branch is required, while supplier and dates may be left out and then stay none in the
    // filter. The dates travel as the text sent; their form is not checked at this point.
    filter.branchId = idArg(args, "branchId");
    filter.supplierId = optId(args, "supplierId");
    filter.from = optText(args, "from");
    filter.to = optText(args, "to");
    try {
      auto db = pos->get();
      StockService stock(*db);
      Json list = listJson(stock.refreshInventory(filter));
      return {{"stockList", std::move(list)}, {"branches", listJson(stock.branches())}};
    } catch (const std::exception& e) {
      logLine("Inventory Refresh Error:", e.what());
      raise();
    }
  });

  router.add("stock.branches", [pos](const Json&) -> Json {
    auto db = pos->get();
    return listJson(StockService(*db).branches());
  });

  router.add("stock.procure", [pos](const Json& args) -> Json {
    ProcureLine line;
    line.skuId = idArg(args, "skuId");
    line.quantity = numberArg(args, "quantity");
    // A missing or empty cost is passed on as 0. The quantity has no such default and must be
    // sent.
    line.unitCost = numberOr0(args, "unitCost");
    line.branchId = idArg(args, "branchId");
    line.supplierId = optId(args, "supplierId");
    line.reference = optText(args, "reference").value_or("");
    // tracking may be left out, but if sent it must be an object. Its serials are a single text
    // here, whereas stock.transfer takes a list of texts.
    if (!absent(args, "tracking")) {
      const Json& tracking = objectArg(args, "tracking");
      line.serials = optText(tracking, "serials").value_or("");
      line.expiry = optText(tracking, "expiry").value_or("");
    }
    try {
      auto db = pos->get();
      return okJson({{"id", StockService(*db).procure(line)}});
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("stock.adjust", [pos](const Json& args) -> Json {
    AdjustLine line;
    line.skuId = idArg(args, "skuId");
    line.quantity = numberArg(args, "quantity");
    // "adjustment_in" is the fallback handed to stringArg, so a caller that means another kind has
    // to name it.
    line.kind = ipc::stringArg(args, "kind", "adjustment_in");
    line.branchId = idArg(args, "branchId");
    line.reference = optText(args, "reference").value_or("");
    try {
      auto db = pos->get();
      return okJson({{"id", StockService(*db).adjust(line)}});
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("stock.transfer", [pos](const Json& args) -> Json {
    // Unlike in the other stock entries, the arguments are read inside the try, so a standard
    // exception thrown over a bad argument is logged under this prefix too. raise then passes a
    // CommandError on unchanged.
    try {
      TransferLine line;
      line.skuId = idArg(args, "skuId");
      line.quantity = numberArg(args, "quantity");
      line.fromBranchId = idArg(args, "fromBranchId");
      line.toBranchId = idArg(args, "toBranchId");
      line.reference = optText(args, "reference").value_or("");
      if (!absent(args, "tracking")) {
        const Json& tracking = objectArg(args, "tracking");
        if (!absent(tracking, "serials")) {
          const Json& serials = tracking.at("serials");
          if (!serials.is_array()) throw CommandError(400, "serials must be a list");
          // Every serial must already be text: a number is refused here, where optText would turn
          // it into text. One bad entry stops the transfer before the database is asked for.
          for (const Json& s : serials) {
            if (!s.is_string()) throw CommandError(400, "each serial must be text");
            line.serials.push_back(s.get<std::string>());
          }
        }
      }
      auto db = pos->get();
      const TransferResult r = StockService(*db).transfer(line);
      return okJson({{"reference", r.reference}, {"leavingId", r.leavingId}, {"arrivingId", r.arrivingId}});
    } catch (const std::exception& e) {
      logLine("DB TRANSACTION FAILED:", e.what());
      raise();
    }
  });

  router.add("stock.availableSerials", [pos](const Json& args) -> Json {
    // The ids are read outside the try, so a bad one is raised without a serial load line in the
    // log.
    const Id skuId = idArg(args, "skuId");
    const Id branchId = idArg(args, "branchId");
    try {
      auto db = pos->get();
      return StockService(*db).availableSerials(skuId, branchId);
    } catch (const std::exception& e) {
      logLine("Serial Load Error:", e.what());
      raise();
    }
  });

  router.add("stock.getStockSummary", [pos](const Json& args) -> Json {
    try {
      // Read inside the try on purpose of the answer's form: whatever standard exception is
      // thrown, the caller gets a list, and the cause shows up only on stderr.
      const Id branchId = idArg(args, "branchId");
      auto db = pos->get();
      return listJson(StockService(*db).getStockSummary(branchId));
    } catch (const std::exception& e) {
      logLine("DEBUG - Summary Fetch Error:", e.what());
      return Json::array();
    }
  });

  router.add("stock.getMasterData", [pos](const Json&) -> Json {
    try {
      auto db = pos->get();
      const MasterData data = StockService(*db).getMasterData();
      return record({{"cats", namesJson(data.cats)}, {"brands", namesJson(data.brands)}});
    } catch (const std::exception& e) {
      logLine("DEBUG - getMasterData failed:", e.what());
      // Same member names as the successful answer, so a page can read cats and brands without
      // testing for a failure first.
      return record({{"cats", Json::array()}, {"brands", Json::array()}});
    }
  });
}

}  // namespace

void registerInventoryCommands(ipc::Router& router, core::CoreContext& context) {
  // One PosConnection serves both groups, so the index check done for a catalogue command also
  // counts for the stock commands. The handlers hold it by shared pointer and keep it alive after
  // this function returns. It refers to context.databases without owning it, so the context must
  // outlive the registered handlers.
  auto pos = std::make_shared<PosConnection>(context.databases);
  registerCatalogCommands(router, pos);
  registerStockCommands(router, pos);
}

}  // namespace tradevane::inventory
