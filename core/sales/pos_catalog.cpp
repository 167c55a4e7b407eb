#include "core/sales/pos_catalog.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "common/decimal.h"
#include "common/text.h"
#include "core/sales/sales_support.h"
#include "db/database.h"

namespace tradevane::sales {

namespace {

// The tables an offered SKU is made of. Any write to them bumps the
// connection's generation, and the next search rebuilds the index.
constexpr const char* kWatched[] = {"products", "product_skus", "sku_variant_map", "attribute_options", "units"};
constexpr const char* kEvents[] = {"INSERT", "UPDATE", "DELETE"};

void installWatch(db::Database& db) {
  std::string script =
      "CREATE TEMP TABLE IF NOT EXISTS pos_catalog_generation (n INTEGER NOT NULL);\n"
      "INSERT INTO temp.pos_catalog_generation (n)"
      " SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM temp.pos_catalog_generation);\n";
  for (const char* table : kWatched) {
    for (const char* event : kEvents) {
      script += std::string("CREATE TEMP TRIGGER IF NOT EXISTS pos_catalog_") + table + "_" + event + " AFTER " +
                event + " ON main." + table + " BEGIN UPDATE pos_catalog_generation SET n = n + 1; END;\n";
    }
  }
  db.executeScript(script);
}

std::optional<std::int64_t> generationOf(db::Database& db) {
  try {
    return db.queryInt("SELECT n FROM temp.pos_catalog_generation");
  } catch (const std::exception&) {
    return std::nullopt;  // not installed on this connection (or dropped from the console)
  }
}

std::string cleanCode(std::string_view code) { return text::lowerAscii(text::trim(code)); }

std::string upperFirst8(const std::string& uuid) {
  return text::upperAscii(uuid.substr(0, std::min<std::size_t>(8, uuid.size())));
}

}  // namespace

// One tab of offered SKUs, in the panel's order: products newest first, each
// product's SKUs in the order they were made. Kept compact (one text buffer
// for the search, short codes in place) so that 100,000 SKUs build in a
// fraction of a second and a search is one pass over one buffer.
struct OfferedSku {
  Id id = 0;
  std::uint32_t product = 0;  // index into PosCatalog::Index::products
  std::string sku;
  std::string cleanSku;
  std::string variantLabel;
  double salePrice = 0, costPrice = 0, taxPercent = 0, discountPercent = 0;
};

struct TabIndex {
  std::vector<OfferedSku> entries;
  std::string haystack;              // every entry's search text, each followed by a NUL
  std::vector<std::uint32_t> starts; // where each entry's text begins in the haystack
  std::vector<std::uint32_t> byCode; // entries sorted by clean code, then panel order
};

struct PosCatalog::Index {
  std::vector<PosProduct> products;
  TabIndex product;
  TabIndex service;
};

PosCatalog::PosCatalog() = default;
PosCatalog::~PosCatalog() = default;

std::int64_t PosCatalog::builds() const {
  std::lock_guard lock(mutex_);
  return builds_;
}

namespace {

void buildTabs(db::Database& db, std::vector<PosProduct>& products, TabIndex& product, TabIndex& service) {
  std::unordered_map<Id, std::string> labels;
  {
    auto st = db.prepare(
        "SELECT m.sku_id, o.value FROM sku_variant_map m JOIN attribute_options o ON o.id = m.option_id"
        " ORDER BY m.sku_id, o.attribute_id, m.option_id");
    while (st.step()) {
      auto value = st.getOptText(1);
      if (!value) continue;
      std::string& label = labels[st.getInt(0)];
      if (!label.empty()) label += " / ";
      label += *value;
    }
  }
  // A product without SKU has nothing to sell: it is not offered (its id is
  // no SKU id). Digital products are sold elsewhere.
  auto st = db.prepare(
      "SELECT p.id, COALESCE(p.name, ''), COALESCE(p.type, 'stockable'), COALESCE(u.name, ''),"
      "       s.id, COALESCE(s.sku, ''), COALESCE(s.sale_price, 0), COALESCE(s.cost_price, 0),"
      "       COALESCE(s.tax_percent, 0), COALESCE(s.discount_percent, 0)"
      " FROM products p JOIN product_skus s ON s.product_id = p.id LEFT JOIN units u ON u.id = p.unit_id"
      " WHERE p.deleted_at IS NULL AND COALESCE(p.type, 'stockable') IN ('stockable', 'service')"
      " ORDER BY p.id DESC, s.id ASC");
  std::string searchText;
  while (st.step()) {
    const Id productId = st.getInt(0);
    if (products.empty() || products.back().id != productId) {
      products.push_back({productId, st.getText(1), st.getText(2), st.getText(3)});
    }
    const PosProduct& parent = products.back();
    OfferedSku e;
    e.id = st.getInt(4);
    e.product = static_cast<std::uint32_t>(products.size() - 1);
    e.sku = st.getText(5);
    e.cleanSku = cleanCode(e.sku);
    if (auto label = labels.find(e.id); label != labels.end()) e.variantLabel = std::move(label->second);
    e.salePrice = st.getDouble(6);
    e.costPrice = st.getDouble(7);
    e.taxPercent = st.getDouble(8);
    e.discountPercent = st.getDouble(9);

    TabIndex& tab = parent.type == "service" ? service : product;
    tab.starts.push_back(static_cast<std::uint32_t>(tab.haystack.size()));
    searchText.assign(parent.name).append(" ").append(e.sku).append(" ").append(e.variantLabel);
    tab.haystack += text::lowerAscii(searchText);
    tab.haystack.push_back('\0');
    tab.entries.push_back(std::move(e));
  }
  for (TabIndex* tab : {&product, &service}) {
    tab->byCode.resize(tab->entries.size());
    for (std::uint32_t i = 0; i < tab->byCode.size(); ++i) tab->byCode[i] = i;
    const auto& entries = tab->entries;
    std::stable_sort(tab->byCode.begin(), tab->byCode.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return entries[a].cleanSku < entries[b].cleanSku; });
  }
}

PosEntry entryOf(const OfferedSku& sku, const PosProduct& parent) {
  PosEntry e;
  e.id = sku.id;
  e.product_id = parent.id;
  e.sku = sku.sku;
  e.variant_label = sku.variantLabel;
  e.displayName = sku.variantLabel.empty() ? parent.name : parent.name + " (" + sku.variantLabel + ")";
  e.sale_price = sku.salePrice;
  e.cost_price = sku.costPrice;
  e.purchase_price = sku.costPrice;
  e.tax_percent = sku.taxPercent;
  e.discount_percent = sku.discountPercent;
  e.unit_name = parent.unit_name;
  e.cleanSku = sku.cleanSku;
  e.parentProduct = parent;
  return e;
}

double stockAt(db::Database& db, Id skuId, std::optional<Id> branchId) {
  if (!branchId) return 0;
  // Summed from the ledger index (branch, SKU, ...) alone.
  auto st = db.prepare("SELECT TOTAL(quantity) FROM stock_transactions WHERE branch_id = ?1 AND sku_id = ?2");
  st.bindValues(*branchId, skuId);
  st.step();
  return cleanDecimal(st.getDouble(0));
}

PosEntry packageEntry(db::Statement& st) {
  PosEntry e;
  e.id = st.getInt(0);
  const auto uuid = st.getOptText(1).value_or("");
  e.sku = uuid.empty() ? "PKG-" + std::to_string(e.id) : upperFirst8(uuid);
  e.displayName = st.getOptText(2).value_or("");
  e.sale_price = st.getOptDouble(3).value_or(0);
  e.cleanSku = "pkg-" + std::to_string(e.id);
  e.isPackage = true;
  return e;
}

// "pkg-<digits>": the id a package's clean code names.
std::optional<std::string> packageDigits(const std::string& needle) {
  constexpr std::string_view prefix = "pkg-";
  if (needle.size() <= prefix.size() || needle.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string digits = needle.substr(prefix.size());
  if (digits.size() > 18 || digits[0] == '0' || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    return std::nullopt;
  }
  return digits;
}

void searchPackages(db::Database& db, const std::string& needle, int limit, PosSearchResult& out) {
  auto st = db.prepare(
      "SELECT id, uuid, package_name, total_amount FROM packages"
      " WHERE lower(COALESCE(package_name, '') || ' ' || COALESCE(customer_name, '')) LIKE ?1 ESCAPE '\\'"
      " ORDER BY id DESC LIMIT ?2");
  st.bindValues(support::containsPattern(needle), limit + 1);
  while (st.step()) {
    if (static_cast<int>(out.entries.size()) == limit) {
      out.more = true;
      break;
    }
    out.entries.push_back(packageEntry(st));
  }
  if (auto digits = packageDigits(needle)) {
    auto exact = db.prepare("SELECT id, uuid, package_name, total_amount FROM packages WHERE id = ?1");
    exact.bindValues(static_cast<Id>(std::stoll(*digits)));
    if (exact.step()) {
      out.exact = packageEntry(exact);
      out.exactIsPrefix = db.queryInt("SELECT 1 FROM packages WHERE id <> ?1 AND CAST(id AS TEXT) LIKE ?2 LIMIT 1",
                                      {out.exact->id, *digits + "%"})
                              .has_value();
    }
  }
}

}  // namespace

const PosCatalog::Index& PosCatalog::current(const std::shared_ptr<db::Database>& db) {
  const bool sameConnection = !builtFor_.expired() && builtFor_.lock() == db;
  auto generation = generationOf(*db);
  if (!generation) {
    installWatch(*db);
    generation = generationOf(*db);
  }
  if (!index_ || !sameConnection || generation != generation_) {
    auto fresh = std::make_unique<Index>();
    {
      auto hold = db->hold();
      buildTabs(*db, fresh->products, fresh->product, fresh->service);
    }
    index_ = std::move(fresh);
    builtFor_ = db;
    generation_ = generation.value_or(-1);
    ++builds_;
  }
  return *index_;
}

PosSearchResult PosCatalog::search(const std::shared_ptr<db::Database>& db, const PosSearch& request) {
  const std::string needle = cleanCode(request.text);
  std::lock_guard lock(mutex_);
  PosSearchResult out;
  if (request.tab == PosTab::Package) {
    if (!needle.empty()) searchPackages(*db, needle, request.limit, out);
    return out;
  }
  const Index& index = current(db);
  const TabIndex& tab = request.tab == PosTab::Service ? index.service : index.product;
  const bool stocked = request.tab == PosTab::Product;
  auto answer = [&](std::uint32_t i) {
    PosEntry e = entryOf(tab.entries[i], index.products[tab.entries[i].product]);
    if (stocked) e.stock_qty = stockAt(*db, e.id, request.branchId);
    return e;
  };
  if (needle.empty()) return out;

  // One pass over the haystack: a hit names the entry whose text holds it;
  // a hit running over the end of that text (into the next) is no match.
  const std::string_view hay(tab.haystack);
  std::size_t from = 0;
  while ((from = hay.find(needle, from)) != std::string_view::npos) {
    const auto entry = static_cast<std::uint32_t>(
        std::upper_bound(tab.starts.begin(), tab.starts.end(), static_cast<std::uint32_t>(from)) - tab.starts.begin() -
        1);
    const std::size_t end = entry + 1 < tab.starts.size() ? tab.starts[entry + 1] - 1 : hay.size() - 1;
    if (from + needle.size() > end) {
      ++from;
      continue;
    }
    if (static_cast<int>(out.entries.size()) == request.limit) {
      out.more = true;
      break;
    }
    out.entries.push_back(answer(entry));
    from = end + 1;
  }

  // The codes equal to the text, then those going on from it, sit together
  // in code order; the first is the panel's first entry of that code.
  const auto codeOf = [&](std::uint32_t i) -> const std::string& { return tab.entries[i].cleanSku; };
  auto first = std::lower_bound(tab.byCode.begin(), tab.byCode.end(), needle,
                                [&](std::uint32_t i, const std::string& text) { return codeOf(i) < text; });
  if (first != tab.byCode.end() && codeOf(*first) == needle) {
    out.exact = answer(*first);
    // A second code starting with the text (longer, or the same code on
    // another SKU) makes the scan wait for Enter or a pause.
    auto next = first + 1;
    out.exactIsPrefix = next != tab.byCode.end() && codeOf(*next).compare(0, needle.size(), needle) == 0;
  } else if (request.tab == PosTab::Product) {
    const TabIndex& services = index.service;
    const auto found = std::lower_bound(
        services.byCode.begin(), services.byCode.end(), needle,
        [&](std::uint32_t i, const std::string& text) { return services.entries[i].cleanSku < text; });
    if (found != services.byCode.end() && services.entries[*found].cleanSku == needle) {
      out.serviceCode = entryOf(services.entries[*found], index.products[services.entries[*found].product]).sku;
    }
  }
  return out;
}

PosCounts PosCatalog::counts(const std::shared_ptr<db::Database>& db) {
  std::lock_guard lock(mutex_);
  const Index& index = current(db);
  PosCounts out;
  out.product = static_cast<std::int64_t>(index.product.entries.size());
  out.service = static_cast<std::int64_t>(index.service.entries.size());
  out.package = db->queryInt("SELECT COUNT(*) FROM packages").value_or(0);
  return out;
}

}  // namespace tradevane::sales
