#include "core/demo/demo_shop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/decimal.h"
#include "core/sales/sales_support.h"

namespace tradevane::demo {
namespace {

constexpr std::array<const char*, 10> kCategories = {"Apparel", "Footwear", "Electronics", "Groceries", "Stationery",
                                                     "Toys", "Kitchen", "Beauty", "Hardware", "Sports"};
constexpr std::array<const char*, 12> kBrands = {"Acme", "Zenith", "Orbit", "Nova", "Crescent", "Indus",
                                                 "Karakoram", "Ravi", "Saffron", "Monsoon", "Falcon", "Lotus"};
constexpr std::array<const char*, 16> kNouns = {"Shirt", "Trouser", "Sneaker", "Kettle", "Notebook", "Charger",
                                                "Blender", "Backpack", "Lamp", "Towel", "Bottle", "Cap",
                                                "Headphones", "Jacket", "Sandal", "Mug"};
constexpr std::array<const char*, 8> kAdjectives = {"Classic", "Premium", "Eco", "Smart",
                                                    "Compact", "Deluxe", "Everyday", "Pro"};
constexpr std::array<const char*, 4> kSizes = {"S", "M", "L", "XL"};
constexpr std::array<const char*, 12> kFirstNames = {"Ali", "Sana", "Bilal", "Ayesha", "Omar", "Hina",
                                                     "Usman", "Fatima", "Hamza", "Zara", "Imran", "Maryam"};
constexpr std::array<const char*, 10> kLastNames = {"Khan", "Ahmed", "Malik", "Hussain", "Sheikh",
                                                    "Qureshi", "Butt", "Chaudhry", "Raza", "Iqbal"};

std::string padded(std::int64_t n, int width) {
  std::string digits = std::to_string(n);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Deterministic version-4 UUIDs: the same size and seed give the same shop.
std::string uuid(std::mt19937_64& rng) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t a = rng(), b = rng();
  std::string out;
  for (int i = 0; i < 32; ++i) {
    const std::uint64_t word = i < 16 ? a : b;
    int nibble = static_cast<int>((word >> ((i % 16) * 4)) & 0xF);
    if (i == 12) nibble = 4;
    if (i == 16) nibble = 8 | (nibble & 3);
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += kHex[nibble];
  }
  return out;
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ" for a moment `secondsAgo` before now.
std::string isoUtc(std::int64_t secondsAgo, int millis) {
  const std::time_t at = std::time(nullptr) - secondsAgo;
  std::tm tm{};
  gmtime_r(&at, &tm);
  char buffer[80];  // room for any int the compiler can imagine in the fields
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buffer;
}

double cents(double amount) { return std::round(cleanDecimal(amount) * 100) / 100; }

}  // namespace

ShopSummary buildShop(db::Database& db, const ShopSize& size) {
  if (size.branches < 1 || size.skus < 4 || size.customers < 0 || size.invoices < 0 || size.restocks < 0 ||
      size.daysOfHistory < 1 || size.suppliers < 0 || size.purchaseOrders < 0 || size.purchaseOrders >= 1'000'000 ||
      (size.purchaseOrders > 0 && size.suppliers < 1)) {
    throw std::invalid_argument("a demo shop needs at least one branch and four SKUs");
  }
  std::mt19937_64 rng(size.seed);
  const auto pick = [&rng](auto& list) -> const char* { return list[rng() % list.size()]; };
  const auto between = [&rng](int low, int high) { return low + static_cast<int>(rng() % (high - low + 1)); };

  db::Transaction tx(db);
  if (db.queryInt("SELECT COUNT(*) FROM products").value_or(0) > 0) {
    throw std::runtime_error("this pos.db already holds products; demo data goes into a new data folder");
  }
  ShopSummary summary;

  db.execute("INSERT OR IGNORE INTO companies (id, name, currency, default_tax, is_active) "
             "VALUES (1, 'Demo Traders', 'PKR', 18, 1)");
  static constexpr std::array<const char*, 6> kCities = {"Lahore", "Karachi", "Islamabad", "Multan", "Peshawar",
                                                         "Quetta"};
  std::vector<std::int64_t> branchIds;
  std::vector<std::string> branchCodes;
  for (int b = 0; b < size.branches; ++b) {
    const std::string city = kCities[b % kCities.size()];
    static constexpr std::array<const char*, 6> kCodes = {"LH", "KH", "IS", "MU", "PE", "QU"};
    const std::string code = kCodes[b % kCodes.size()] + (b < 6 ? std::string() : std::to_string(b / 6 + 1));
    branchIds.push_back(db.execute("INSERT INTO branches (company_id, name, code, type, city, country, currency, "
                                   "default_tax, is_active) VALUES (1, ?1, ?2, 'Retail', ?3, 'Pakistan', 'PKR', 18, 1)",
                                   {city + " " + std::to_string(b + 1), code, city})
                            .lastInsertId);
    branchCodes.push_back(code);
  }

  std::vector<std::int64_t> categoryIds, brandIds;
  for (std::size_t i = 0; i < kCategories.size(); ++i) {
    categoryIds.push_back(db.execute("INSERT INTO categories (name, code) VALUES (?1, ?2)",
                                     {std::string(kCategories[i]), padded(static_cast<std::int64_t>(i + 1), 2)})
                              .lastInsertId);
  }
  for (std::size_t i = 0; i < kBrands.size(); ++i) {
    brandIds.push_back(db.execute("INSERT INTO brands (name, code) VALUES (?1, ?2)",
                                  {std::string(kBrands[i]), padded(static_cast<std::int64_t>(i + 1), 2)})
                           .lastInsertId);
  }
  const std::int64_t unitId = db.execute("INSERT INTO units (name, short_code) VALUES ('Pieces', 'Pcs')").lastInsertId;
  const std::int64_t sizeAttribute =
      db.execute("INSERT INTO product_attributes (name, code) VALUES ('Size', '01')").lastInsertId;
  std::vector<std::int64_t> sizeOptions;
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    sizeOptions.push_back(db.execute("INSERT INTO attribute_options (attribute_id, value, code) VALUES (?1, ?2, ?3)",
                                     {sizeAttribute, std::string(kSizes[i]), padded(static_cast<std::int64_t>(i + 1), 2)})
                              .lastInsertId);
  }

  // The catalogue: products of four sizes each, with their stock received
  // into every branch.
  struct SkuInfo {
    std::int64_t id, productId;
    std::string name;
    double price, cost;
  };
  std::vector<SkuInfo> skus;
  skus.reserve(size.skus);
  {
    auto product = db.prepare("INSERT INTO products (name, code, category_id, brand_id, unit_id, type) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, 'stockable')");
    auto sku = db.prepare("INSERT INTO product_skus (product_id, sku, cost_price, sale_price, wholesale_price, "
                          "online_price, tax_percent, discount_percent, overhead_cost) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?4, 0, 0, 0)");
    auto link = db.prepare("INSERT INTO sku_variant_map (sku_id, option_id) VALUES (?1, ?2)");
    auto receive = db.prepare("INSERT INTO stock_transactions (sku_id, user_id, branch_id, type, quantity, cost_price, "
                              "reference, is_synced, created_at) VALUES (?1, 1, ?2, 'in', ?3, ?4, ?5, 0, ?6)");
    const std::string openingDate = isoUtc(static_cast<std::int64_t>(size.daysOfHistory + 1) * 86400, 0);
    const int products = size.skus / 4;
    for (int p = 1; p <= products; ++p) {
      const std::string name = std::string(pick(kBrands)) + " " + pick(kAdjectives) + " " + pick(kNouns) + " " +
                               std::to_string(p);
      product.bindValues(name, padded(p, 5), categoryIds[rng() % categoryIds.size()],
                         brandIds[rng() % brandIds.size()], unitId);
      product.run();
      product.reset();
      const std::int64_t productId = db.lastInsertId();
      ++summary.products;
      const double cost = between(50, 20000) / 2.0;
      for (std::size_t v = 0; v < kSizes.size(); ++v) {
        const double price = cents(cost * (1.25 + between(0, 60) / 100.0));
        sku.bindValues(productId, padded(p, 5) + "-" + kSizes[v], cost, price, cents(price * 0.95));
        sku.run();
        sku.reset();
        const std::int64_t skuId = db.lastInsertId();
        link.bindValues(skuId, sizeOptions[v]);
        link.run();
        link.reset();
        skus.push_back({skuId, productId, name, price, cost});
        for (std::int64_t branch : branchIds) {
          receive.bindValues(skuId, branch, static_cast<double>(between(20, 200)), cost, "OPENING", openingDate);
          receive.run();
          receive.reset();
          ++summary.ledgerRows;
        }
      }
    }
    summary.skus = static_cast<std::int64_t>(skus.size());
  }

  // Restocking over the history: the bulk of a real ledger.
  {
    auto receive = db.prepare("INSERT INTO stock_transactions (sku_id, user_id, branch_id, type, quantity, cost_price, "
                              "reference, is_synced, created_at) VALUES (?1, 1, ?2, 'in', ?3, ?4, ?5, 0, ?6)");
    const std::int64_t span = static_cast<std::int64_t>(size.daysOfHistory) * 86400;
    for (int r = 0; r < size.restocks; ++r) {
      const SkuInfo& s = skus[rng() % skus.size()];
      const std::string when = isoUtc(span - span * r / std::max(size.restocks, 1), 0);
      receive.bindValues(s.id, branchIds[rng() % branchIds.size()], static_cast<double>(between(5, 50)), s.cost,
                         "GRN-" + std::to_string(r / 40 + 1), when.substr(0, 10) + " " + when.substr(11, 8));
      receive.run();
      receive.reset();
      ++summary.ledgerRows;
    }
  }

  // Customers, filed under the branches in turn.
  std::vector<std::int64_t> customerIds;
  {
    auto user = db.prepare("INSERT INTO users (name, username, email, phone, address_line1, branch_id, is_active, "
                           "is_synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 0)");
    auto role = db.prepare("INSERT INTO user_companies (user_id, company_id, branch_id, role_type, is_synced) "
                           "VALUES (?1, 1, ?2, 'customer', 0)");
    for (int c = 1; c <= size.customers; ++c) {
      const std::int64_t branch = branchIds[c % branchIds.size()];
      const std::string phone = "03" + padded(100000000 + c, 9);
      user.bindValues(std::string(pick(kFirstNames)) + " " + pick(kLastNames), "u_" + phone,
                      "c_" + phone + "@customers.invalid", phone,
                      "House " + std::to_string(c % 400 + 1) + ", " + kCities[c % kCities.size()], branch);
      user.run();
      user.reset();
      const std::int64_t id = db.lastInsertId();
      role.bindValues(id, branch);
      role.run();
      role.reset();
      customerIds.push_back(id);
    }
    summary.customers = size.customers;
  }

  // The sales history: mostly paid sales, some part-paid, held and quoted
  // (a quotation moves no stock).
  {
    auto invoice = db.prepare(
        "INSERT INTO invoices (uuid, branch_id, customer_id, invoice_date, total_amount, paid_amount, balance_amount, "
        "status, is_synced, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9)");
    auto number = db.prepare("UPDATE invoices SET invoice_no = ?1 WHERE id = ?2");
    auto line = db.prepare(
        "INSERT INTO invoice_items (uuid, invoice_id, product_id, variant_id, product_name, quantity, unit_price, "
        "cost_price, tax_val, discount_val, total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, 0, ?9)");
    auto sale = db.prepare(
        "INSERT INTO stock_transactions (sku_id, user_id, branch_id, type, quantity, cost_price, source_type, "
        "source_id, reference, is_synced, created_at) VALUES (?1, 1, ?2, 'out', ?3, ?4, 'sale', ?5, ?6, 0, ?7)");
    // What each invoice received, as the counter records it: one payment row
    // for the paid amount, so the rows of an invoice add up to paid_amount.
    auto payment = db.prepare(
        "INSERT INTO invoice_payments (uuid, invoice_id, branch_id, amount, payment_method, payment_date, reference, "
        "is_synced) VALUES (?1, ?2, ?3, ?4, 'cash', ?5, ?6, 0)");
    const std::int64_t span = static_cast<std::int64_t>(size.daysOfHistory) * 86400;
    for (int i = 0; i < size.invoices; ++i) {
      // Oldest first, so ids grow with the dates as in a real shop.
      const std::int64_t ago = span - span * i / std::max(size.invoices, 1) - between(0, 3600);
      const std::string when = isoUtc(std::max<std::int64_t>(ago, 0), between(0, 999));
      const std::size_t branchIndex = rng() % branchIds.size();
      const int lines = between(1, 5);
      std::vector<std::pair<const SkuInfo*, int>> picked;
      double total = 0;
      for (int l = 0; l < lines; ++l) {
        const SkuInfo& s = skus[rng() % skus.size()];
        const int qty = between(1, 3);
        picked.emplace_back(&s, qty);
        total += s.price * qty;
      }
      total = cents(total);
      const int roll = between(1, 100);
      const std::string status = roll <= 85 ? "paid" : roll <= 93 ? "partial" : roll <= 97 ? "hold" : "quotation";
      const double paid = status == "paid" ? total : status == "partial" ? cents(total / 2) : 0.0;
      const db::Value customer =
          customerIds.empty() || between(1, 100) <= 40 ? db::Value(nullptr)
                                                       : db::Value(customerIds[rng() % customerIds.size()]);
      invoice.bindValues(uuid(rng), branchIds[branchIndex], customer, when, total, paid, cents(total - paid), status,
                         when.substr(0, 10) + " " + when.substr(11, 8));
      invoice.run();
      invoice.reset();
      const std::int64_t invoiceId = db.lastInsertId();
      const std::string invoiceNo = branchCodes[branchIndex] + padded(invoiceId, 5);
      number.bindValues(invoiceNo, invoiceId);
      number.run();
      number.reset();
      if (paid != 0) {
        // A uuid of its own source: the shop made from a seed stays the same shop.
        payment.bindValues(sales::support::newUuid(), invoiceId, branchIds[branchIndex], paid, when,
                           sales::support::paymentReference(invoiceNo, paid));
        payment.run();
        payment.reset();
      }
      for (const auto& [s, qty] : picked) {
        line.bindValues(uuid(rng), invoiceId, s->productId, s->id, s->name, static_cast<double>(qty), s->price,
                        s->cost, cents(s->price * qty));
        line.run();
        line.reset();
        ++summary.invoiceLines;
        if (status == "quotation") continue;
        sale.bindValues(s->id, branchIds[branchIndex], static_cast<double>(-qty), s->cost, invoiceId,
                        "Invoice: " + invoiceNo, when.substr(0, 10) + " " + when.substr(11, 8));
        sale.run();
        sale.reset();
        ++summary.ledgerRows;
      }
    }
    summary.invoices = size.invoices;
  }

  // Suppliers are parties with the supplier type, each with the suppliers
  // row of the same id that its orders reference.
  std::vector<std::int64_t> supplierIds;
  {
    static constexpr std::array<const char*, 8> kTrades = {"Traders", "Wholesale", "Distributors", "Imports",
                                                           "Industries", "Mills", "Supply Co", "Enterprises"};
    auto user = db.prepare("INSERT INTO users (name, email, phone, address_line1, branch_id, is_active, is_synced) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, 1, 0)");
    auto role = db.prepare("INSERT INTO user_companies (user_id, company_id, role_type, is_synced) "
                           "VALUES (?1, 1, 'supplier', 0)");
    auto supplier = db.prepare("INSERT INTO suppliers (id, name, phone, email, address) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (int s = 1; s <= size.suppliers; ++s) {
      const std::string name = std::string(pick(kBrands)) + " " + kTrades[s % kTrades.size()] + " " + std::to_string(s);
      const std::string phone = "042" + padded(3000000 + s, 7);
      const std::string email = "sales" + std::to_string(s) + "@suppliers.invalid";
      const std::string address = "Plot " + std::to_string(s) + ", " + kCities[s % kCities.size()];
      user.bindValues(name, email, phone, address, branchIds.front());
      user.run();
      user.reset();
      const std::int64_t id = db.lastInsertId();
      role.bindValues(id);
      role.run();
      role.reset();
      supplier.bindValues(id, name, phone, email, address);
      supplier.run();
      supplier.reset();
      supplierIds.push_back(id);
    }
  }

  // Purchase orders over the history, oldest first: all but the newest tenth
  // received into their branch, with the ledger's "in" rows of a receipt.
  {
    auto order = db.prepare(
        "INSERT INTO purchase_orders (company_id, branch_id, supplier_id, reference, order_date, status, total, "
        "created_at, updated_at) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)");
    auto item = db.prepare(
        "INSERT INTO purchase_order_items (purchase_order_id, product_id, quantity, cost_price) VALUES (?1, ?2, ?3, ?4)");
    auto status = db.prepare(
        "INSERT INTO purchase_order_status_history (purchase_order_id, status, note, created_at) VALUES (?1, ?2, ?3, ?4)");
    auto receive = db.prepare(
        "INSERT INTO stock_transactions (sku_id, user_id, branch_id, supplier_id, type, quantity, cost_price, "
        "reference, is_synced, created_at) VALUES (?1, 1, ?2, ?3, 'in', ?4, ?5, ?6, 0, ?7)");
    constexpr std::array<const char*, 4> kNotes = {"Deliver before the weekend", "Urgent: shelf is empty",
                                                   "Call before delivery", "Partial cartons not accepted"};
    const std::int64_t span = static_cast<std::int64_t>(size.daysOfHistory) * 86400;
    const int openFrom = size.purchaseOrders - size.purchaseOrders / 10;
    for (int o = 0; o < size.purchaseOrders; ++o) {
      const std::string when = isoUtc(span - span * o / std::max(size.purchaseOrders, 1), 0);
      const std::string stamp = when.substr(0, 10) + " " + when.substr(11, 8);
      const std::int64_t branch = branchIds[rng() % branchIds.size()];
      const std::int64_t supplierId = supplierIds[rng() % supplierIds.size()];
      const bool received = o < openFrom;
      const int count = between(2, 40);
      std::vector<std::pair<const SkuInfo*, int>> lines;
      double total = 0;
      for (int l = 0; l < count; ++l) {
        const SkuInfo& s = skus[rng() % skus.size()];
        const int qty = between(6, 120);
        lines.emplace_back(&s, qty);
        total += cents(s.cost * qty);
      }
      const std::string reference = "PO-" + padded(o + 1, 6);
      order.bindValues(branch, supplierId, reference, when.substr(0, 10), std::string(received ? "received" : "ordered"),
                       cents(total), stamp);
      order.run();
      order.reset();
      const std::int64_t orderId = db.lastInsertId();
      const db::Value note = between(1, 4) == 1 ? db::Value(std::string(kNotes[rng() % kNotes.size()])) : nullptr;
      status.bindValues(orderId, "ordered", note, stamp);
      status.run();
      status.reset();
      for (const auto& [s, qty] : lines) {
        item.bindValues(orderId, s->id, static_cast<double>(qty), s->cost);
        item.run();
        item.reset();
        ++summary.purchaseLines;
        if (!received) continue;
        receive.bindValues(s->id, branch, supplierId, static_cast<double>(qty), s->cost, reference, stamp);
        receive.run();
        receive.reset();
        ++summary.ledgerRows;
      }
      if (received) {
        status.bindValues(orderId, "received", nullptr, stamp);
        status.run();
        status.reset();
        ++summary.receivedOrders;
      }
      ++summary.purchaseOrders;
    }
  }
  tx.commit();
  return summary;
}

}  // namespace tradevane::demo
