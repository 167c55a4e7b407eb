#include "core/sales/pos_catalog.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>

#include "common/decimal.h"
#include "common/text.h"
#include "core/sales/sales_support.h"
#include "db/database.h"

namespace tradevane::sales {

namespace {

// Writes to these may touch any number of products (a unit or a value
// renamed): they bump the connection's generation and the next search
// rebuilds the index. Writes to the product, SKU and variant tables note the
// products they touch, and the next search re-reads only those.
constexpr const char* kRebuildOn[] = {"attribute_options", "units"};
constexpr const char* kEvents[] = {"INSERT", "UPDATE", "DELETE"};

// The statements each event of a product table runs: the product ids it touches.
struct Touch {
  const char* table;
  const char* event;
  const char* productIds;  // a SELECT of the touched product ids
};
constexpr Touch kTouches[] = {
    {"products", "INSERT", "SELECT NEW.id AS id"},
    {"products", "UPDATE", "SELECT OLD.id AS id UNION SELECT NEW.id"},
    {"products", "DELETE", "SELECT OLD.id AS id"},
    {"product_skus", "INSERT", "SELECT NEW.product_id AS id"},
    {"product_skus", "UPDATE", "SELECT OLD.product_id AS id UNION SELECT NEW.product_id"},
    {"product_skus", "DELETE", "SELECT OLD.product_id AS id"},
    {"sku_variant_map", "INSERT", "SELECT product_id AS id FROM product_skus WHERE id = NEW.sku_id"},
    {"sku_variant_map", "UPDATE",
     "SELECT product_id AS id FROM product_skus WHERE id = OLD.sku_id OR id = NEW.sku_id"},
    {"sku_variant_map", "DELETE", "SELECT product_id AS id FROM product_skus WHERE id = OLD.sku_id"},
};

void installWatch(db::Database& db) {
  std::string script =
      "CREATE TEMP TABLE IF NOT EXISTS pos_catalog_generation (n INTEGER NOT NULL);\n"
      "INSERT INTO temp.pos_catalog_generation (n)"
      " SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM temp.pos_catalog_generation);\n"
      "CREATE TEMP TABLE IF NOT EXISTS pos_catalog_touched (product_id INTEGER PRIMARY KEY);\n";
  for (const char* table : kRebuildOn) {
    for (const char* event : kEvents) {
      script += std::string("CREATE TEMP TRIGGER IF NOT EXISTS pos_catalog_") + table + "_" + event + " AFTER " +
                event + " ON main." + table + " BEGIN UPDATE pos_catalog_generation SET n = n + 1; END;\n";
    }
  }
  for (const Touch& t : kTouches) {
    script += std::string("CREATE TEMP TRIGGER IF NOT EXISTS pos_catalog_") + t.table + "_" + t.event + " AFTER " +
              t.event + " ON main." + t.table +
              " BEGIN INSERT OR IGNORE INTO pos_catalog_touched (product_id) SELECT id FROM (" + t.productIds +
              ") WHERE id IS NOT NULL; END;\n";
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
  std::uint32_t product = 0;  // index into the products of the index it belongs to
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
  std::vector<bool> dead;            // entries of products re-read since the build
  std::size_t live = 0;
};

// The index: the tabs as built, plus the products written since, read again.
// A re-read product's built entries are dead; its current entries sit in the
// patch tabs, which are small and made again on each write. A search merges
// the two in panel order.
struct PosCatalog::Index {
  std::vector<PosProduct> products;
  TabIndex product;
  TabIndex service;
  // Where each built product's entries are (one tab, consecutive).
  struct Span {
    bool service = false;
    std::uint32_t begin = 0, end = 0;
  };
  std::unordered_map<Id, Span> spans;

  struct Patched {
    PosProduct product;
    std::vector<OfferedSku> skus;  // none: deleted, not offered or without SKU
  };
  std::map<Id, Patched, std::greater<Id>> patched;  // newest first, as the panel lists
  std::vector<PosProduct> patchProducts;
  TabIndex productPatch;
  TabIndex servicePatch;
  std::size_t patchedSkus = 0;
};

PosCatalog::PosCatalog() = default;
PosCatalog::~PosCatalog() = default;

std::int64_t PosCatalog::builds() const {
  std::lock_guard lock(mutex_);
  return builds_;
}

std::int64_t PosCatalog::patches() const {
  std::lock_guard lock(mutex_);
  return patches_;
}

namespace {

// A product's patch grows the index until it is rebuilt whole: past this many
// re-read SKUs (a bulk import, a price list changed everywhere) one rebuild
// is cheaper than merging every search with a large patch.
constexpr std::size_t kMaxPatchedSkus = 4096;

// The offered SKUs, in panel order, of every product or only of the products
// writes touched; `add` takes each with its product's fields.
template <class Add>
void readOffered(db::Database& db, bool touchedOnly, Add add) {
  // Touched products drive their reads (CROSS JOIN keeps that order), or the
  // planner would walk every SKU to find a handful.
  std::unordered_map<Id, std::string> labels;
  {
    auto st = db.prepare(
        std::string(touchedOnly ? "SELECT m.sku_id, o.value FROM temp.pos_catalog_touched t"
                                  " CROSS JOIN product_skus s ON s.product_id = t.product_id"
                                  " CROSS JOIN sku_variant_map m ON m.sku_id = s.id"
                                  " JOIN attribute_options o ON o.id = m.option_id"
                                : "SELECT m.sku_id, o.value FROM sku_variant_map m"
                                  " JOIN attribute_options o ON o.id = m.option_id") +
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
      std::string("SELECT p.id, COALESCE(p.name, ''), COALESCE(p.type, 'stockable'), COALESCE(u.name, ''),"
                  "       s.id, COALESCE(s.sku, ''), COALESCE(s.sale_price, 0), COALESCE(s.cost_price, 0),"
                  "       COALESCE(s.tax_percent, 0), COALESCE(s.discount_percent, 0)") +
      (touchedOnly ? " FROM temp.pos_catalog_touched t CROSS JOIN products p ON p.id = t.product_id"
                     " CROSS JOIN product_skus s ON s.product_id = p.id"
                   : " FROM products p JOIN product_skus s ON s.product_id = p.id") +
      " LEFT JOIN units u ON u.id = p.unit_id"
      " WHERE p.deleted_at IS NULL AND COALESCE(p.type, 'stockable') IN ('stockable', 'service')"
      " ORDER BY p.id DESC, s.id ASC");
  while (st.step()) {
    PosProduct product{st.getInt(0), st.getText(1), st.getText(2), st.getText(3)};
    OfferedSku e;
    e.id = st.getInt(4);
    e.sku = st.getText(5);
    e.cleanSku = cleanCode(e.sku);
    if (auto label = labels.find(e.id); label != labels.end()) e.variantLabel = std::move(label->second);
    e.salePrice = st.getDouble(6);
    e.costPrice = st.getDouble(7);
    e.taxPercent = st.getDouble(8);
    e.discountPercent = st.getDouble(9);
    add(std::move(product), std::move(e));
  }
}

void append(TabIndex& tab, OfferedSku e, const PosProduct& parent) {
  tab.starts.push_back(static_cast<std::uint32_t>(tab.haystack.size()));
  std::string searchText = parent.name;
  searchText.append(" ").append(e.sku).append(" ").append(e.variantLabel);
  tab.haystack += text::lowerAscii(searchText);
  tab.haystack.push_back('\0');
  tab.entries.push_back(std::move(e));
}

void sealTab(TabIndex& tab) {
  tab.byCode.resize(tab.entries.size());
  for (std::uint32_t i = 0; i < tab.byCode.size(); ++i) tab.byCode[i] = i;
  const auto& entries = tab.entries;
  std::stable_sort(tab.byCode.begin(), tab.byCode.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return entries[a].cleanSku < entries[b].cleanSku; });
  tab.dead.assign(tab.entries.size(), false);
  tab.live = tab.entries.size();
}

void buildIndex(db::Database& db, PosCatalog::Index& index);

}  // namespace

namespace {

void buildIndex(db::Database& db, PosCatalog::Index& index) {
  readOffered(db, false, [&](PosProduct product, OfferedSku e) {
    if (index.products.empty() || index.products.back().id != product.id) {
      index.products.push_back(std::move(product));
      const bool service = index.products.back().type == "service";
      const auto at = static_cast<std::uint32_t>((service ? index.service : index.product).entries.size());
      index.spans[index.products.back().id] = {service, at, at};
    }
    const PosProduct& parent = index.products.back();
    e.product = static_cast<std::uint32_t>(index.products.size() - 1);
    TabIndex& tab = parent.type == "service" ? index.service : index.product;
    append(tab, std::move(e), parent);
    index.spans[parent.id].end = static_cast<std::uint32_t>(tab.entries.size());
  });
  sealTab(index.product);
  sealTab(index.service);
}

// Takes in the products noted by the triggers: their built entries die, their
// current entries replace any earlier patch, and the patch tabs are made again.
void patchIndex(db::Database& db, PosCatalog::Index& index, const std::vector<Id>& touched) {
  for (Id id : touched) {
    if (auto span = index.spans.find(id); span != index.spans.end()) {
      TabIndex& tab = span->second.service ? index.service : index.product;
      for (std::uint32_t i = span->second.begin; i < span->second.end; ++i) {
        if (!tab.dead[i]) {
          tab.dead[i] = true;
          --tab.live;
        }
      }
    }
    if (auto old = index.patched.find(id); old != index.patched.end()) {
      index.patchedSkus -= old->second.skus.size();
      old->second.skus.clear();
    } else {
      index.patched[id];  // stays empty when the product is no longer offered
    }
  }
  readOffered(db, true, [&](PosProduct product, OfferedSku e) {
    auto& entry = index.patched[product.id];
    entry.product = std::move(product);
    entry.skus.push_back(std::move(e));
    ++index.patchedSkus;
  });

  index.patchProducts.clear();
  index.productPatch = TabIndex{};
  index.servicePatch = TabIndex{};
  for (const auto& [id, entry] : index.patched) {
    if (entry.skus.empty()) continue;
    index.patchProducts.push_back(entry.product);
    const auto at = static_cast<std::uint32_t>(index.patchProducts.size() - 1);
    TabIndex& tab = entry.product.type == "service" ? index.servicePatch : index.productPatch;
    for (OfferedSku e : entry.skus) {
      e.product = at;
      append(tab, std::move(e), index.patchProducts[at]);
    }
  }
  sealTab(index.productPatch);
  sealTab(index.servicePatch);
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
  auto hold = db->hold();
  auto generation = generationOf(*db);
  if (!generation) {
    installWatch(*db);
    generation = generationOf(*db);
  }
  const auto takeTouched = [&] {
    std::vector<Id> ids;
    auto st = db->prepare("SELECT product_id FROM temp.pos_catalog_touched");
    while (st.step()) ids.push_back(st.getInt(0));
    return ids;
  };
  if (index_ && sameConnection && generation == generation_) {
    const std::vector<Id> touched = takeTouched();
    if (touched.empty()) return *index_;
    if (touched.size() + index_->patchedSkus <= kMaxPatchedSkus) {
      patchIndex(*db, *index_, touched);
      db->execute("DELETE FROM temp.pos_catalog_touched");
      ++patches_;
      if (index_->patchedSkus <= kMaxPatchedSkus) return *index_;
    }
  }
  // Whole: the first search, another connection, a write that may touch any
  // product, or a patch grown too large.
  auto fresh = std::make_unique<Index>();
  db->execute("DELETE FROM temp.pos_catalog_touched");
  buildIndex(*db, *fresh);
  index_ = std::move(fresh);
  builtFor_ = db;
  generation_ = generation.value_or(-1);
  ++builds_;
  return *index_;
}

namespace {

// One tab as searched: the built entries and the patch, each with the
// products its entries point at.
struct TabView {
  const TabIndex& tab;
  const std::vector<PosProduct>& products;

  Id productOf(std::uint32_t i) const { return products[tab.entries[i].product].id; }
};

struct Hit {
  const TabView* view;
  std::uint32_t entry;
};

// Panel order: newest product first, its SKUs oldest first.
bool before(const Hit& a, const Hit& b) {
  const Id pa = a.view->productOf(a.entry), pb = b.view->productOf(b.entry);
  if (pa != pb) return pa > pb;
  return a.view->tab.entries[a.entry].id < b.view->tab.entries[b.entry].id;
}

// The first `most` live entries whose search text holds the needle, in order.
// One pass over the haystack: a hit names the entry whose text holds it; a
// hit running over the end of that text (into the next) is no match.
void scan(const TabView& view, const std::string& needle, std::size_t most, std::vector<Hit>& out) {
  const TabIndex& tab = view.tab;
  const std::string_view hay(tab.haystack);
  std::size_t from = 0, found = 0;
  while (found < most && (from = hay.find(needle, from)) != std::string_view::npos) {
    const auto entry = static_cast<std::uint32_t>(
        std::upper_bound(tab.starts.begin(), tab.starts.end(), static_cast<std::uint32_t>(from)) - tab.starts.begin() -
        1);
    const std::size_t end = entry + 1 < tab.starts.size() ? tab.starts[entry + 1] - 1 : hay.size() - 1;
    if (from + needle.size() > end) {
      ++from;
      continue;
    }
    if (!tab.dead[entry]) {
      out.push_back({&view, entry});
      ++found;
    }
    from = end + 1;
  }
}

// The first live entry (panel order) whose code is the needle, and how many
// live entries have a code starting with it (counted up to two).
std::optional<Hit> exactCode(const TabView& view, const std::string& needle, int& prefixed) {
  const TabIndex& tab = view.tab;
  const auto codeOf = [&](std::uint32_t i) -> const std::string& { return tab.entries[i].cleanSku; };
  auto it = std::lower_bound(tab.byCode.begin(), tab.byCode.end(), needle,
                             [&](std::uint32_t i, const std::string& text) { return codeOf(i) < text; });
  std::optional<Hit> exact;
  // Codes equal to the needle come first in the run of codes starting with it.
  for (; it != tab.byCode.end() && prefixed < 2 && codeOf(*it).compare(0, needle.size(), needle) == 0; ++it) {
    if (tab.dead[*it]) continue;
    if (!exact && codeOf(*it) == needle) exact = Hit{&view, *it};
    ++prefixed;
  }
  // Counting stopped at two: an exact entry may still lie further on.
  for (; !exact && it != tab.byCode.end() && codeOf(*it) == needle; ++it) {
    if (!tab.dead[*it]) exact = Hit{&view, *it};
  }
  return exact;
}

// The first entry of that code in panel order, over the built part and the patch.
std::optional<Hit> exactIn(const TabView& built, const TabView& patch, const std::string& needle, int& prefixed) {
  const auto a = exactCode(built, needle, prefixed);
  const auto b = exactCode(patch, needle, prefixed);
  return a && b ? (before(*a, *b) ? a : b) : a ? a : b;
}

}  // namespace

PosSearchResult PosCatalog::search(const std::shared_ptr<db::Database>& db, const PosSearch& request) {
  const std::string needle = cleanCode(request.text);
  std::lock_guard lock(mutex_);
  PosSearchResult out;
  if (request.tab == PosTab::Package) {
    if (!needle.empty()) searchPackages(*db, needle, request.limit, out);
    return out;
  }
  const Index& index = current(db);
  const bool service = request.tab == PosTab::Service;
  const TabView built{service ? index.service : index.product, index.products};
  const TabView patch{service ? index.servicePatch : index.productPatch, index.patchProducts};
  const bool stocked = request.tab == PosTab::Product;
  auto answer = [&](const Hit& hit) {
    const OfferedSku& sku = hit.view->tab.entries[hit.entry];
    PosEntry e = entryOf(sku, hit.view->products[sku.product]);
    if (stocked) e.stock_qty = stockAt(*db, e.id, request.branchId);
    return e;
  };
  if (needle.empty()) return out;

  // Each part in panel order, merged; one more than the page says "more".
  const std::size_t limit = static_cast<std::size_t>(request.limit);
  std::vector<Hit> hits, patched;
  scan(built, needle, limit + 1, hits);
  scan(patch, needle, limit + 1, patched);
  std::vector<Hit> merged(hits.size() + patched.size(), Hit{nullptr, 0});
  std::merge(hits.begin(), hits.end(), patched.begin(), patched.end(), merged.begin(), before);
  out.more = merged.size() > limit;
  if (out.more) merged.resize(limit);
  for (const Hit& hit : merged) out.entries.push_back(answer(hit));

  // The panel's first entry of that code; a second code starting with the
  // text (longer, or the same code on another SKU) makes the scan wait for
  // Enter or a pause.
  int prefixed = 0;
  const std::optional<Hit> exact = exactIn(built, patch, needle, prefixed);
  if (exact) {
    out.exact = answer(*exact);
    out.exactIsPrefix = prefixed >= 2;
  } else if (request.tab == PosTab::Product) {
    // A service's code scanned on the product tab: the panel says where it is.
    const TabView services{index.service, index.products};
    const TabView servicesPatch{index.servicePatch, index.patchProducts};
    int ignored = 0;
    if (const std::optional<Hit> service = exactIn(services, servicesPatch, needle, ignored)) {
      const OfferedSku& sku = service->view->tab.entries[service->entry];
      out.serviceCode = entryOf(sku, service->view->products[sku.product]).sku;
    }
  }
  return out;
}

PosCounts PosCatalog::counts(const std::shared_ptr<db::Database>& db) {
  std::lock_guard lock(mutex_);
  const Index& index = current(db);
  PosCounts out;
  out.product = static_cast<std::int64_t>(index.product.live + index.productPatch.entries.size());
  out.service = static_cast<std::int64_t>(index.service.live + index.servicePatch.entries.size());
  out.package = db->queryInt("SELECT COUNT(*) FROM packages").value_or(0);
  return out;
}

}  // namespace tradevane::sales
