#pragma once
// A migrated pos.db (see the inventory fixture) with branch codes, two
// stocked SKUs at the main branch and helpers to build carts.
#include <cstdio>
#include <string>
#include <vector>

#include "core/inventory/inventory_fixture.h"
#include "core/sales/invoice_service.h"

namespace tradevane::sales {

class SalesTest : public inventory::InventoryTest {
 protected:
  SalesTest() {
    db().execute("UPDATE branches SET code = 'MB' WHERE id = 1");
    db().execute("UPDATE branches SET code = 'NB' WHERE id = 2");  // South keeps no code
    teaProduct_ = addProduct("Tea", {"TEA-1"});
    addProduct("Sugar", {"SUG-1"});
    tea_ = skuId("TEA-1");
    sugar_ = skuId("SUG-1");
    receive(tea_, 10);
    receive(sugar_, 10);
  }

  InvoiceService invoices() { return InvoiceService(db()); }

  void receive(Id sku, double quantity, Id branch = kMain) {
    inventory::ProcureLine line;
    line.skuId = sku;
    line.quantity = quantity;
    line.unitCost = 6;
    line.branchId = branch;
    stock().procure(line);
  }

  static CartLine line(Id sku, double qty, double price, double tax = 0, double discount = 0) {
    CartLine l;
    l.skuId = sku;
    l.qty = qty;
    l.price = price;
    l.tax = tax;
    l.discount = discount;
    return l;
  }
  static CartLine returned(Id sku, double qty, double price) {
    CartLine l = line(sku, -qty, price);
    l.isReturn = true;
    return l;
  }
  static CartLine replacement(Id sku, double qty, double price) {
    CartLine l = line(sku, qty, price);
    l.isReplace = true;
    return l;
  }
  static CartLine customEntry(const std::string& name, double qty, double price) {
    CartLine l;
    l.custom = true;
    l.name = name;
    l.qty = qty;
    l.price = price;
    return l;
  }

  static SaveRequest request(std::vector<CartLine> cart, std::optional<std::string> label, Id branch = kMain) {
    SaveRequest r;
    r.cart = std::move(cart);
    r.label = std::move(label);
    r.branchId = branch;
    r.billDate = "2026-03-01";
    return r;
  }

  // The cart the page rebuilds from an opened invoice: stored lines carry no
  // return or replacement mark, whatever their sign.
  static std::vector<CartLine> cartOf(const Invoice& invoice) {
    std::vector<CartLine> cart;
    for (const InvoiceLine& l : invoice.lines) {
      CartLine c;
      c.productId = l.productId;
      c.skuId = l.skuId;
      c.name = l.name;
      c.qty = l.qty;
      c.price = l.price;
      c.tax = l.tax;
      c.discount = l.discount;
      c.custom = l.custom;
      cart.push_back(c);
    }
    return cart;
  }

  double onHandAt(Id sku, Id branch) { return stock().onHand(sku, branch); }
  std::int64_t ledgerRows() { return count("SELECT COUNT(*) FROM stock_transactions"); }

  // An invoice's ledger rows as "type quantity source branch" in row order.
  std::vector<std::string> ledgerOf(Id invoiceId) {
    std::vector<std::string> out;
    auto st = db().prepare(
        "SELECT sku_id, type, quantity, source_type, branch_id, reference, cost_price, user_id FROM stock_transactions "
        "WHERE source_id = ?1 ORDER BY id");
    st.bindValues(invoiceId);
    while (st.step()) {
      char qty[32];
      std::snprintf(qty, sizeof qty, "%g", st.getDouble(2));
      out.push_back((st.getInt(0) == tea_ ? "tea " : st.getInt(0) == sugar_ ? "sugar " : "? ") + st.getText(1) + " " +
                    qty + " " + st.getText(3) + " b" + std::to_string(st.getInt(4)) + " [" + st.getText(5) + "] c" +
                    std::to_string(static_cast<int>(st.getDouble(6))) + " u" + std::to_string(st.getInt(7)));
    }
    return out;
  }

  Id teaProduct_ = 0;
  Id tea_ = 0;
  Id sugar_ = 0;
};

}  // namespace tradevane::sales
