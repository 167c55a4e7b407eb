// catalog.*: the product catalogue for the three families of screens. Every
// command that lists or saves names its family in `view` ("catalog",
// "inventory" or "product"; "catalog" when absent); what differs between
// them is the table in catalog_views.cpp.
//
//   catalog.refreshData     {view}                         -> {products, categories, brands, units, attributes,
//                                                               attributeOptions, skuSettings: {segments}}
//   catalog.saveProduct     {view, form: ProductForm, skus: [SkuInput, ...], editId?}
//                                                          -> {ok, id} (skus is required; [] removes every SKU)
//   catalog.deleteEntity    {view, table, id}              -> {ok}
//   catalog.addLookup       {view, table, fields: {column: value}} -> {ok, id}
//   catalog.updateEntity    {table, id, fields}            -> {ok}
//   catalog.syncSkuSegment  {segment: {id, label?, len, pos, enabled}} -> {ok}
//   catalog.adjustStock     {skuId, quantity, movementType, branchId} -> {ok, id}
//   catalog.composeSkuCode  {form: {product_code | code, brand_id, category_id}, optionIds} -> {sku}
//   catalog.nextProductCode {}                             -> {code}
//   catalog.nextLookupCode  {table, attributeId?}          -> {code}
//   catalog.profit          {sku: {sale_price, cost_price, overhead_cost, tax_percent, discount_percent,
//                                  discount_type, overhead_type}} -> {net, profit}
// A failure a family only logs is answered {ok: false, error}.
#include "core/inventory/catalog_commands.h"

#include <memory>

#include "core/inventory/catalog_rules.h"
#include "core/inventory/catalog_service.h"
#include "core/inventory/command_support.h"
#include "core/inventory/stock_service.h"
#include "db/database_service.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::inventory {

TV_RECORD(Category, id, name, code, parent_id, is_serial_enabled, is_expiry_enabled)
TV_RECORD(Brand, id, name, code)
TV_RECORD(Unit, id, name, short_code)
TV_RECORD(Attribute, id, name, code)
TV_RECORD(AttributeOption, id, attribute_id, value, code)
TV_RECORD(Sku, id, product_id, sku, image, cost_price, sale_price, tax_percent, tax_type, digital_file_url,
          discount_percent, discount_type, overhead_cost, overhead_type, created_at, wholesale_price, online_price,
          variant_label, option_ids)
TV_RECORD(ProductForm, name, category_id, brand_id, unit_id, type, product_code, is_digital, is_service)
TV_RECORD(SkuInput, id, sku, cost_price, sale_price, wholesale_price, online_price, tax_percent, discount_percent,
          overhead_cost, digital_file_url, image, tax_type, discount_type, overhead_type, option_ids)
TV_RECORD(QuickEntry, skuId, quantity, movementType, branchId)

namespace {

using commands::logged;
using commands::logLine;
using commands::okJson;
using commands::raise;
using ipc::CommandError;
using ipc::Json;

CatalogView viewArg(const Json& args) {
  const std::string name = ipc::stringArg(args, "view", "catalog");
  if (auto view = viewNamed(name)) return *view;
  throw CommandError(400, "unknown catalogue view " + name);
}

// The product code may come as product_code or, from older forms, as code.
std::optional<std::string> productCode(const Json& form) {
  auto code = ipc::optionalArg<std::optional<std::string>>(form, "product_code");
  return code ? code : ipc::optionalArg<std::optional<std::string>>(form, "code");
}

ProductForm formArg(const Json& args) {
  ProductForm form = ipc::recordArg<ProductForm>(args, "form");
  form.product_code = productCode(args.at("form"));
  return form;
}

// A column=value list for the lookup tables, in the caller's order; the
// service checks the table and column names against its fixed list.
Fields fieldsArg(const Json& args) {
  const Json& fields = ipc::requireArg(args, "fields");
  if (!fields.is_object()) throw CommandError(400, "argument fields must be an object");
  Fields out;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const Json& v = it.value();
    db::Value value;
    if (v.is_null())
      value = nullptr;
    else if (v.is_boolean())
      value = static_cast<std::int64_t>(v.get<bool>() ? 1 : 0);
    else if (v.is_number_integer())
      value = v.get<std::int64_t>();
    else if (v.is_number())
      value = ipc::readDecimal(v, it.key());
    else if (v.is_string())
      value = ipc::readText(v, it.key());
    else
      throw CommandError(400, "field " + it.key() + " must be a plain value");
    out.emplace_back(it.key(), std::move(value));
  }
  return out;
}

SegmentInput segmentArg(const Json& args) {
  const Json& s = ipc::requireArg(args, "segment");
  ipc::field::requireObject(s, "segment");
  if (ipc::absent(s, "id")) throw CommandError(400, "the segment needs its id");
  SegmentInput out;
  out.key = s.at("id").is_string() ? s.at("id").get<std::string>() : s.at("id").dump();
  out.label = ipc::optionalArg<std::optional<std::string>>(s, "label");
  out.len = ipc::optionalArg<int>(s, "len");
  // Checked here, not only in the service: this family only logs a failure of
  // the service, and a length like 2000000000 is the caller's mistake.
  if (out.len < 0 || out.len > kMaxSegmentLength) {
    throw CommandError(400, "A segment length must be between 0 and " + std::to_string(kMaxSegmentLength) + ".");
  }
  out.pos = ipc::optionalArg<int>(s, "pos");
  out.enabled = ipc::optionalArg<bool>(s, "enabled");
  return out;
}

// ---- results ---------------------------------------------------------------

// The fields the designer edits, blanks as 0 and "".
Json briefSkuJson(const Sku& s) {
  return Json{{"id", s.id},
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
              {"option_ids", s.option_ids}};
}

Json segmentJson(const CatalogViewRules& rules, const SkuSegment& s) {
  Json j = Json::object();
  if (rules.segmentsByRowId)
    j["id"] = s.rowId;
  else
    j["id"] = s.key;
  j["label"] = s.label;
  j["len"] = s.len;
  j["pos"] = s.pos;
  j["enabled"] = s.enabled;
  switch (rules.segmentType) {
    case CatalogViewRules::SegmentType::None:
      break;
    case CatalogViewRules::SegmentType::ByKeyPrefix:
      j["type"] = s.key.rfind("attr", 0) == 0 ? "attribute" : "core";
      break;
    case CatalogViewRules::SegmentType::CoreOrAttribute: {
      const bool core = s.key == "product" || s.key == "brand" || s.key == "category";
      j["type"] = core ? "core" : "attribute";
      break;
    }
  }
  return j;
}

Json productJson(const CatalogViewRules& rules, const Product& p) {
  Json j = {{"id", p.id},
            {"name", ipc::field::write(p.name)},
            {"code", ipc::field::write(p.code)},
            {"category_id", ipc::field::write(p.category_id)},
            {"brand_id", ipc::field::write(p.brand_id)},
            {"unit_id", ipc::field::write(p.unit_id)},
            {"type", ipc::field::write(p.type)},
            {"created_at", ipc::field::write(p.created_at)},
            {"deleted_at", ipc::field::write(p.deleted_at)},
            {"cat_name", ipc::field::write(p.cat_name)}};
  if (rules.categoryFlags) {
    j["is_serial_enabled"] = p.is_serial_enabled;
    j["is_expiry_enabled"] = p.is_expiry_enabled;
  }
  j["brand_name"] = ipc::field::write(p.brand_name);
  j["unit_name"] = ipc::field::write(p.unit_name);
  Json variants = Json::array();
  for (const auto& s : p.variants) variants.push_back(rules.briefSkus ? briefSkuJson(s) : Json(s));
  j["variants"] = std::move(variants);
  return j;
}

Json catalogJson(const CatalogViewRules& rules, const Catalog& c) {
  Json products = Json::array();
  for (const auto& p : c.products) products.push_back(productJson(rules, p));
  Json segments = Json::array();
  for (const auto& s : c.segments) segments.push_back(segmentJson(rules, s));
  return Json{{"products", std::move(products)},
              {"categories", ipc::toJsonList(c.categories)},
              {"brands", ipc::toJsonList(c.brands)},
              {"units", ipc::toJsonList(c.units)},
              {"attributes", ipc::toJsonList(c.attributes)},
              {"attributeOptions", ipc::toJsonList(c.attributeOptions)},
              {"skuSettings", {{"segments", std::move(segments)}}}};
}

}  // namespace

void registerCatalogCommands(ipc::Router& router, db::DatabaseService& databases) {
  router.add("catalog.refreshData", [&databases](const Json& args) -> Json {
    const CatalogViewRules& rules = rulesOf(viewArg(args));
    try {
      Json out = catalogJson(rules, CatalogService(*databases.get()).load(rules.view));
      if (rules.refreshDoneLog) logLine(rules.refreshDoneLog);
      return out;
    } catch (const std::exception& e) {
      logLine(rules.refreshErrorPrefix, e.what());
      raise();
    }
  });

  router.add("catalog.saveProduct", [&databases](const Json& args) -> Json {
    const CatalogViewRules& rules = rulesOf(viewArg(args));
    const ProductForm form = formArg(args);
    // The SKU list is the product's whole list: a missing one is a mistake of
    // the caller, never "no SKUs" (which would delete every SKU of the product).
    const char* listName = ipc::absent(args, "skus") && !ipc::absent(args, "rows") ? "rows" : "skus";
    const auto skus = ipc::requiredArg<std::vector<SkuInput>>(args, listName);
    const auto editId = ipc::optionalArg<std::optional<Id>>(args, "editId");
    try {
      const Id id = CatalogService(*databases.get()).saveProduct(rules.view, form, skus, editId);
      if (rules.saveDoneLog) logLine(rules.saveDoneLog);
      return okJson({{"id", id}});
    } catch (const std::exception& e) {
      if (rules.saveFailureAnswered) return logged(rules.saveErrorPrefix, e);
      logLine(rules.saveErrorPrefix, e.what());
      raise();
    }
  });

  router.add("catalog.deleteEntity", [&databases](const Json& args) -> Json {
    const CatalogViewRules& rules = rulesOf(viewArg(args));
    const std::string table = ipc::stringArg(args, "table");
    const Id id = ipc::requiredArg<Id>(args, "id");
    try {
      CatalogService(*databases.get()).deleteEntity(rules.view, table, id);
      return okJson();
    } catch (const std::exception& e) {
      if (rules.deleteFailureAnswered) return logged("Delete Entity Error:", e);
      raise();
    }
  });

  router.add("catalog.addLookup", [&databases](const Json& args) -> Json {
    const CatalogViewRules& rules = rulesOf(viewArg(args));
    const std::string table = ipc::stringArg(args, "table");
    const Fields fields = fieldsArg(args);
    try {
      return okJson({{"id", CatalogService(*databases.get()).addLookup(rules.view, table, fields)}});
    } catch (const std::exception& e) {
      if (rules.addLookupFailureAnswered) return logged("Add Lookup Error:", e);
      raise();
    }
  });

  router.add("catalog.updateEntity", [&databases](const Json& args) -> Json {
    const std::string table = ipc::stringArg(args, "table");
    const Id id = ipc::requiredArg<Id>(args, "id");
    const Fields fields = fieldsArg(args);
    try {
      CatalogService(*databases.get()).updateEntity(table, id, fields);
      return okJson();
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("catalog.syncSkuSegment", [&databases](const Json& args) -> Json {
    const SegmentInput segment = segmentArg(args);
    try {
      CatalogService(*databases.get()).syncSkuSegment(segment);
      return okJson();
    } catch (const std::exception& e) {
      return logged("Sync SKU Error:", e);
    }
  });

  // The quick stock entry of the inventory master: it names the branch it
  // books into; purchases and returns come in, adjustments keep their sign.
  router.add("catalog.adjustStock", [&databases](const Json& args) -> Json {
    QuickEntry entry;
    ipc::readArgs(args, entry, {"skuId", "quantity", "movementType", "branchId"});
    try {
      return okJson({{"id", StockService(*databases.get()).quickEntry(entry)}});
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("catalog.composeSkuCode", [&databases](const Json& args) -> Json {
    const Json& formJson = ipc::requireArg(args, "form");
    ipc::field::requireObject(formJson, "argument form");
    SkuCodeForm form;
    form.product_code = productCode(formJson);
    form.brand_id = ipc::optionalArg<std::optional<Id>>(formJson, "brand_id");
    form.category_id = ipc::optionalArg<std::optional<Id>>(formJson, "category_id");
    const auto optionIds = ipc::optionalArg<std::vector<Id>>(args, "optionIds");
    try {
      const auto lookups = CatalogService(*databases.get()).loadLookups(CatalogView::Catalog);
      return Json{{"sku", composeSkuCode(form, optionIds, lookups)}};
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("catalog.nextProductCode", [&databases](const Json&) -> Json {
    return Json{{"code", CatalogService(*databases.get()).proposeProductCode()}};
  });

  router.add("catalog.nextLookupCode", [&databases](const Json& args) -> Json {
    const std::string table = ipc::stringArg(args, "table");
    const auto attributeId = ipc::optionalArg<std::optional<Id>>(args, "attributeId");
    try {
      return Json{{"code", CatalogService(*databases.get()).proposeLookupCode(table, attributeId)}};
    } catch (const std::exception&) {
      raise();
    }
  });

  // The two profit figures of a SKU row as the lists and designers show them.
  router.add("catalog.profit", [](const Json& args) -> Json {
    const Json& row = ipc::requireArg(args, "sku");
    ipc::field::requireObject(row, "argument sku");
    Sku sku;
    sku.sale_price = ipc::optionalArg<double>(row, "sale_price");
    sku.cost_price = ipc::optionalArg<double>(row, "cost_price");
    sku.overhead_cost = ipc::optionalArg<double>(row, "overhead_cost");
    sku.tax_percent = ipc::optionalArg<double>(row, "tax_percent");
    sku.discount_percent = ipc::optionalArg<double>(row, "discount_percent");
    sku.discount_type = ipc::optionalArg<std::optional<std::string>>(row, "discount_type");
    sku.overhead_type = ipc::optionalArg<std::optional<std::string>>(row, "overhead_type");
    return Json{{"net", calcNet(sku)}, {"profit", inventoryProfitFigure(&sku)}};
  });
}

}  // namespace tradevane::inventory
