// catalog.*: the product catalogue. The screens call the bounded commands
// (one product, the lookups, a page of products, a SKU type-ahead, one
// picture); catalog.refreshData answers the whole catalogue for small shops
// only. Commands that list or save may name their family of screens in
// `view` ("catalog", "inventory" or "product"; "catalog" when absent); what
// differs between them is the table in catalog_views.cpp.
//
//   Category = {id, name, code, parent_id, is_serial_enabled, is_expiry_enabled, level}
//   Brand = {id, name, code}   Unit = {id, name, short_code}   Attribute = {id, name, code}
//   AttributeOption = {id, attribute_id, value, code}
//   Segment = {id: key (row id in the product view), label, len, pos, enabled, type?: "core" | "attribute"}
//   SkuInput = {id?, sku?, cost_price?, sale_price?, wholesale_price?, online_price?, tax_percent?,
//               discount_percent?, overhead_cost?, digital_file_url?, image?, tax_type?, discount_type?,
//               overhead_type?, option_ids?}
//              (figures as numbers or typed text, "" = 0; a field left out (or null) keeps the stored
//               value of a kept SKU and gives a new one the default; image: a data URL of a png, jpeg,
//               webp or gif of at most 512 x 512 px, "" removes the picture)
//
//   catalog.product         {id} -> {id, name, code, category_id, brand_id, unit_id, type, created_at, cat_name,
//                                    brand_name, unit_name, is_serial_enabled, is_expiry_enabled,
//                                    attribute_ids: [id],
//                                    skus: [{id, sku, cost_price, sale_price, wholesale_price, online_price,
//                                            tax_percent, discount_percent, overhead_cost, tax_type,
//                                            discount_type, overhead_type, digital_file_url, has_image,
//                                            option_ids, variant_label, net, profit}]}
//                           (a live product; every SKU, NULL fields as null, ascending id, at most 1000;
//                            attribute_ids: the types its SKUs use; net/profit: the two figures as text;
//                            400 "Product <id> not found." for an unknown or deleted one)
//   catalog.lookups         {view?} -> {categories: [Category], brands, units, attributes, attributeOptions,
//                                       segments: [Segment], cut: [list name]}
//                           (categories depth first, each followed by the ones below it, with level 1..5;
//                            siblings and the other lists by name in the catalogue view, by id otherwise;
//                            each list at most 5000 rows, a longer one is named in cut)
//   catalog.products        {text?, categoryId?, brandId?, branchId?, page? (0), pageSize? (1..100, 50)}
//                           -> {rows: [{id, name, code, type, category_id, cat_name, brand_id, brand_name,
//                                       unit_id, unit_name, sku_count, net, profit,
//                                       skus: [{id, sku, variant_label, sale_price, stock}]}], total}
//                           (live products newest first; text: name, product code or a SKU code holds it,
//                            ASCII case ignored; categoryId takes the categories below it too; skus: the
//                            first 20, stock the on-hand at branchId or null without one; net/profit: of
//                            the first SKU, null without SKUs; never a picture)
//   catalog.skuSearch       {text, limit? (1..50, 20), branchId?}
//                           -> [{id, sku, product_id, product_name, variant_label, sale_price, cost_price, stock}]
//                           (live products only; the SKU whose code is the text first, then codes and product
//                            names holding it, newest product first; [] for a blank text)
//   catalog.picture         {skuId} -> {skuId, image}   (the stored data URL, "" when none)
//   catalog.composeSkuCodes {form: {product_code | code, brand_id, category_id}, rows: [[option id]] (at most 1000)}
//                           -> {skus: [code]}   (one code per row, in order)
//   catalog.labelTemplates  {} -> [{id, template_name, config_json, is_default}]
//                           (the default first, then the newest; at most 200)
//   catalog.saveLabelTemplate {id?, template_name, config_json: JSON text of an object, or the object}
//                           -> {ok, id}   (400 "Please enter a template name", "Template name must be
//                                          unique." (only for a name another template has), or the failure's
//                                          own text)
//   catalog.deleteLabelTemplate {id} -> {ok}
//   catalog.setDefaultLabelTemplate {id} -> {ok}   (one transaction: exactly this one is the default)
//
//   catalog.refreshData     {view} -> {products, categories, brands, units, attributes, attributeOptions,
//                                      skuSettings: {segments}}
//                           (400 above 2000 SKUs, naming the product list instead; SKUs carry has_image,
//                            never the picture)
//   catalog.saveProduct     {view, form: {name, category_id, brand_id, unit_id, type, product_code | code},
//                            skus: [SkuInput], editId?}
//                           -> {ok, id, skus: [{id, sku}], removed: [id]}
//                           (skus is required, the product's whole list: a kept SKU (its id) is updated in
//                            place, a row without id is new, a stored SKU left out is deleted; one
//                            transaction, nothing written on a refusal: "Product Name is required!" (catalogue
//                            view), "SKU <code> has history" (a left-out SKU with stock, serial, invoice,
//                            package or purchase rows), "SKU <code> already belongs to product <name>.",
//                            "SKU <code> is given twice in this product.", "Product code <code> already
//                            belongs to product <name>.", negative prices, tax or discount % outside 0..100,
//                            two values of one attribute type, a picture of another type or over 512 px;
//                            product_code blank or left out: an update keeps the stored code)
//   catalog.deleteEntity    {view, table, id} -> {ok}
//                           (products: soft delete (deleted_at), their SKUs and history stay; a lookup table:
//                            the row, an attribute type with its SKU segment, a category with its subtree)
//   catalog.addLookup       {view, table, fields: {column: value}} -> {ok, id}
//   catalog.updateEntity    {table, id, fields}            -> {ok}
//                           (names required; codes are text, a blank code is none; a code another row of the
//                            table (of the attribute type, for values) has: "Code <code> is already used by
//                            <name>."; a category deeper than five levels: "Max 5 levels allowed!")
//   catalog.syncSkuSegment  {segment: {id, label?, len, pos, enabled}} -> {ok}
//   catalog.adjustStock     {skuId, quantity, movementType: "purchase" | "return" | "adjustment", branchId}
//                           -> {ok, id, sku_id, sku, branch_id, branch_name, type, quantity, on_hand, message}
//                           (purchase and return book "in" the quantity's size, an adjustment its signed
//                            quantity; 0 and "transfer" are refused)
//   catalog.composeSkuCode  {form: {product_code | code, brand_id, category_id}, optionIds} -> {sku}
//   catalog.nextProductCode {}                             -> {code}
//   catalog.nextLookupCode  {table, attributeId?}          -> {code}
//   catalog.profit          {sku: {sale_price, cost_price, overhead_cost, tax_percent, discount_percent,
//                                  discount_type, overhead_type}} -> {net, profit}
// A failure a family only logs is answered {ok: false, error}; bad input is a
// 400 with the text a person sees.
#include "core/inventory/catalog_commands.h"

#include <memory>

#include "core/inventory/catalog_rules.h"
#include "core/inventory/catalog_service.h"
#include "core/inventory/command_support.h"
#include "core/inventory/label_templates.h"
#include "core/inventory/stock_service.h"
#include "db/database_service.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::inventory {

// A typed figure: a number, or the text typed (a blank text is 0).
[[maybe_unused]] void read(const ipc::Json& v, std::string_view name, TypedNumber& out) {
  out.value = ipc::blank(v) ? 0.0 : ipc::readDecimal(v, name);
}
[[maybe_unused]] void to_json(ipc::Json& j, const TypedNumber& n) { j = n.value ? ipc::Json(*n.value) : ipc::Json(); }

TV_RECORD(Category, id, name, code, parent_id, is_serial_enabled, is_expiry_enabled, level)
TV_RECORD(Brand, id, name, code)
TV_RECORD(Unit, id, name, short_code)
TV_RECORD(Attribute, id, name, code)
TV_RECORD(AttributeOption, id, attribute_id, value, code)
TV_RECORD(Sku, id, product_id, sku, has_image, cost_price, sale_price, tax_percent, tax_type, digital_file_url,
          discount_percent, discount_type, overhead_cost, overhead_type, created_at, wholesale_price, online_price,
          variant_label, option_ids)
TV_RECORD(ProductForm, name, category_id, brand_id, unit_id, type, product_code, is_digital, is_service)
TV_RECORD(SkuInput, id, sku, cost_price, sale_price, wholesale_price, online_price, tax_percent, discount_percent,
          overhead_cost, digital_file_url, image, tax_type, discount_type, overhead_type, option_ids)
TV_RECORD(SavedSku, id, sku)
TV_RECORD(SkuDetail, id, sku, cost_price, sale_price, wholesale_price, online_price, tax_percent, discount_percent,
          overhead_cost, tax_type, discount_type, overhead_type, digital_file_url, has_image, option_ids,
          variant_label, net, profit)
TV_RECORD(ProductDetail, id, name, code, category_id, brand_id, unit_id, type, created_at, cat_name, brand_name,
          unit_name, is_serial_enabled, is_expiry_enabled, attribute_ids, skus)
TV_RECORD(ProductFilter, text, categoryId, brandId, branchId, page, pageSize)
TV_RECORD(SkuBadge, id, sku, variant_label, sale_price, stock)
TV_RECORD(ProductRow, id, name, code, type, category_id, cat_name, brand_id, brand_name, unit_id, unit_name,
          sku_count, net, profit, skus)
TV_RECORD(ProductPage, rows, total)
TV_RECORD(SkuSearch, text, limit, branchId)
TV_RECORD(SkuHit, id, sku, product_id, product_name, variant_label, sale_price, cost_price, stock)
TV_RECORD(LabelTemplate, id, template_name, config_json, is_default)
TV_RECORD(QuickEntry, skuId, quantity, movementType, branchId)
TV_RECORD(QuickEntryResult, id, sku_id, sku, branch_id, branch_name, type, quantity, on_hand, message)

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

SkuCodeForm codeFormArg(const Json& args) {
  const Json& formJson = ipc::requireArg(args, "form");
  ipc::field::requireObject(formJson, "argument form");
  SkuCodeForm form;
  form.product_code = productCode(formJson);
  form.brand_id = ipc::optionalArg<std::optional<Id>>(formJson, "brand_id");
  form.category_id = ipc::optionalArg<std::optional<Id>>(formJson, "category_id");
  return form;
}

// Runs a command whose failures the page is told: bad input as a 400.
template <class F>
Json answered(F&& run) {
  try {
    return run();
  } catch (const std::exception&) {
    raise();
  }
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
              {"has_image", s.has_image},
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
      const SaveResult saved = CatalogService(*databases.get()).saveProduct(rules.view, form, skus, editId);
      if (rules.saveDoneLog) logLine(rules.saveDoneLog);
      return okJson({{"id", saved.id}, {"skus", ipc::toJsonList(saved.skus)}, {"removed", saved.removed}});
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
    return answered([&] { return okJson(Json(StockService(*databases.get()).quickEntry(entry))); });
  });

  router.add("catalog.composeSkuCode", [&databases](const Json& args) -> Json {
    const SkuCodeForm form = codeFormArg(args);
    const auto optionIds = ipc::optionalArg<std::vector<Id>>(args, "optionIds");
    return answered([&] {
      const auto lookups = CatalogService(*databases.get()).loadLookups(CatalogView::Catalog);
      return Json{{"sku", composeSkuCode(form, optionIds, lookups)}};
    });
  });

  // Every composed row of the designer in one call (a product of 50 SKUs
  // would otherwise be 50 calls per change of brand).
  router.add("catalog.composeSkuCodes", [&databases](const Json& args) -> Json {
    const SkuCodeForm form = codeFormArg(args);
    const auto rows = ipc::requiredArg<std::vector<std::vector<Id>>>(args, "rows");
    if (rows.size() > static_cast<std::size_t>(CatalogService::kMaxComposeRows)) {
      throw CommandError(400, "rows: at most " + std::to_string(CatalogService::kMaxComposeRows) + ".");
    }
    return answered([&] {
      const auto lookups = CatalogService(*databases.get()).loadLookups(CatalogView::Catalog);
      Json codes = Json::array();
      for (const auto& optionIds : rows) codes.push_back(composeSkuCode(form, optionIds, lookups));
      return Json{{"skus", std::move(codes)}};
    });
  });

  router.add("catalog.product", [&databases](const Json& args) -> Json {
    const Id id = ipc::requiredArg<Id>(args, "id");
    return answered([&] { return Json(CatalogService(*databases.get()).product(id)); });
  });

  router.add("catalog.lookups", [&databases](const Json& args) -> Json {
    const CatalogViewRules& rules = rulesOf(viewArg(args));
    return answered([&] {
      std::vector<std::string> cut;
      const CatalogLookups l = CatalogService(*databases.get()).lookups(rules.view, &cut);
      Json segments = Json::array();
      for (const auto& s : l.segments) segments.push_back(segmentJson(rules, s));
      return Json{{"categories", ipc::toJsonList(l.categories)},
                  {"brands", ipc::toJsonList(l.brands)},
                  {"units", ipc::toJsonList(l.units)},
                  {"attributes", ipc::toJsonList(l.attributes)},
                  {"attributeOptions", ipc::toJsonList(l.attributeOptions)},
                  {"segments", std::move(segments)},
                  {"cut", cut}};
    });
  });

  router.add("catalog.products", [&databases](const Json& args) -> Json {
    ProductFilter filter;
    if (!args.is_null()) ipc::readArgs(args, filter);
    return answered([&] { return Json(CatalogService(*databases.get()).products(filter)); });
  });

  router.add("catalog.skuSearch", [&databases](const Json& args) -> Json {
    SkuSearch request;
    ipc::readArgs(args, request, {"text"});
    return answered([&] { return ipc::toJsonList(CatalogService(*databases.get()).searchSkus(request)); });
  });

  router.add("catalog.picture", [&databases](const Json& args) -> Json {
    const Id skuId = ipc::requiredArg<Id>(args, "skuId");
    return answered([&] { return Json{{"skuId", skuId}, {"image", CatalogService(*databases.get()).picture(skuId)}}; });
  });

  router.add("catalog.labelTemplates", [&databases](const Json&) -> Json {
    return answered([&] { return ipc::toJsonList(LabelTemplates(*databases.get()).list()); });
  });

  router.add("catalog.saveLabelTemplate", [&databases](const Json& args) -> Json {
    LabelTemplateInput input;
    input.id = ipc::optionalArg<std::optional<Id>>(args, "id");
    input.template_name = ipc::optionalArg<std::string>(args, "template_name");
    const Json& layout = ipc::requireArg(args, "config_json");
    // The layout as the page holds it (an object) or as stored (its text).
    input.config_json = layout.is_object() ? layout.dump() : ipc::readText(layout, "config_json", ipc::kLongTextLimit);
    return answered([&] { return okJson({{"id", LabelTemplates(*databases.get()).save(input)}}); });
  });

  router.add("catalog.deleteLabelTemplate", [&databases](const Json& args) -> Json {
    const Id id = ipc::requiredArg<Id>(args, "id");
    return answered([&] {
      LabelTemplates(*databases.get()).remove(id);
      return okJson();
    });
  });

  router.add("catalog.setDefaultLabelTemplate", [&databases](const Json& args) -> Json {
    const Id id = ipc::requiredArg<Id>(args, "id");
    return answered([&] {
      LabelTemplates(*databases.get()).makeDefault(id);
      return okJson();
    });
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
