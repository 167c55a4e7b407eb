#pragma once
// Invoices and packages of the point of sale: saving a cart as an invoice
// (with its stock rows), opening, paging and numbering invoices, the
// customers of the point of sale, and saved carts (packages).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/sales/invoice_figures.h"
#include "db/database.h"

namespace tradevane::sales {

using Id = std::int64_t;

// A line of the cart as the page sends it.
struct CartLine {
  std::optional<Id> productId;
  std::optional<Id> skuId;
  std::string name;
  double qty = 0;
  double price = 0;
  double tax = 0;
  double discount = 0;
  bool isReturn = false;
  bool isReplace = false;
  bool custom = false;  // a one-off entry: no ids, no stock
};

struct Customer {
  std::optional<Id> id;  // none for the walk-in customer
  std::string name = "Walking Customer";
  std::string phone;
  std::string address;
};

struct SaveRequest {
  std::vector<CartLine> cart;
  std::optional<Id> customerId;
  Id branchId = 0;
  std::optional<Id> editingInvoiceId;
  std::string returnStage = "normal";  // "normal", "return" or "replace"
  std::optional<std::string> label;    // HOLD, PROCESSING, PAID, QUOTATION, UNPAID, PARTIAL
  double payment = 0;
  double discount = 0;
  std::string discountType = "%";
  double finalTax = 0;
  std::string billDate;  // YYYY-MM-DD; today (UTC) when empty
  bool isDelivery = false;
  std::string deliveryDate;  // YYYY-MM-DD or empty
};

struct OnHand {
  Id skuId = 0;
  Id branchId = 0;
  double onHand = 0;
};

struct SaveResult {
  Id id = 0;
  std::string invoiceNumber;
  std::string status;
  Figures figures;
  double paidAmount = 0;
  double balanceAmount = 0;
  double refund = 0;           // money handed back by this save (paid went down)
  std::vector<OnHand> onHand;  // every SKU and branch the save moved
};

struct InvoiceLine {
  std::optional<Id> productId;
  std::optional<Id> skuId;
  std::string name;
  double qty = 0;
  double price = 0;
  double tax = 0;
  double discount = 0;
  double costPrice = 0;
  double total = 0;
  bool custom = false;
  std::optional<double> maxStock;  // on-hand at the invoice's branch; none for custom entries
};

struct Invoice {
  Id id = 0;
  std::string invoiceNumber;
  std::string status;
  std::optional<Id> branchId;
  Customer customer;
  std::string billDate;
  bool isDelivery = false;
  std::string deliveryDate;
  double totalAmount = 0;
  double paidAmount = 0;
  double balanceAmount = 0;
  double discount = 0;
  std::string discountType = "%";
  double finalTax = 0;
  std::vector<InvoiceLine> lines;
};

struct InvoiceFilter {
  std::optional<Id> id;                 // only this invoice, whatever the rest says
  std::optional<std::string> search;    // invoice number or customer name ("walk-in" when none)
  std::optional<Id> branchId;
  std::optional<std::string> from;  // YYYY-MM-DD
  std::optional<std::string> to;
  std::optional<std::string> status;
  std::optional<std::string> customer;  // part of the customer's name
  std::optional<std::string> number;    // part of the invoice number
  int page = 0;
  int pageSize = 50;
};

struct InvoiceRow {
  Id id = 0;
  std::optional<std::string> invoice_no;
  std::string invoice_date;
  std::optional<std::string> status;
  double total_amount = 0;
  double paid_amount = 0;
  double balance_amount = 0;
  std::optional<Id> customer_id;
  std::optional<std::string> customer_name;
  std::optional<Id> branch_id;
  std::optional<double> profit;  // none when the invoice has no lines
};

struct InvoicePage {
  std::vector<InvoiceRow> rows;
  std::int64_t total = 0;
};

struct NewCustomer {
  std::string name;
  std::string phone;
  std::string address;
  std::optional<Id> branchId;
};

struct AddCustomerResult {
  bool added = false;
  std::optional<Customer> customer;
};

struct PackageRequest {
  std::string name = "Quick Package";
  std::vector<CartLine> cart;
  std::optional<Id> customerId;
  double discount = 0;
  std::string discountType = "%";
  double finalTax = 0;
};

struct PackageSaved {
  Id id = 0;
  double totalAmount = 0;
};

struct PackageRow {
  Id id = 0;
  std::string package_name;
  std::int64_t customer_id = 0;  // 0 for a walk-in
  std::optional<std::string> customer_name;
  double total_amount = 0;
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
};

struct PackagePage {
  std::vector<PackageRow> rows;
  std::int64_t total = 0;
};

struct PackageItem {
  std::optional<Id> productId;
  std::optional<Id> skuId;
  std::string name;
  double qty = 0;
  double price = 0;
  double tax = 0;
  double discount = 0;
  double total = 0;
  bool custom = false;
  std::optional<double> maxStock;  // on-hand at the branch asked for
};

// A deal's lines and the bill discount and tax it was saved with.
struct PackageContents {
  std::vector<PackageItem> items;
  double discount = 0;
  std::string discountType = "%";
  double finalTax = 0;
};

// What "Delete All Invoices" removes, counted for the confirmation.
struct InvoiceResetCounts {
  std::int64_t invoices = 0;
  std::int64_t lines = 0;
  std::int64_t payments = 0;
  std::int64_t stockRows = 0;  // the ledger rows the invoices wrote (sales, returns, edit reversals)
};

class InvoiceService {
 public:
  explicit InvoiceService(db::Database& db) : db_(db) {}

  // Held for the whole of a save, one for the program; a second save waits
  // up to 2 s for it, then is refused (409 "A save is already running.").
  class SaveLock {
   public:
    SaveLock();
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
  };

  // One transaction: nothing of it remains when any part fails.
  SaveResult saveInvoice(const SaveRequest& request);
  // By id (a key of digits is tried as an id first) or by number.
  std::optional<Invoice> openInvoice(const std::string& key);
  // The invoice whose number's trailing digits are one more or one less.
  std::optional<Invoice> navigateInvoice(const std::string& number, const std::string& direction);
  // The number the next invoice of the branch will get.
  std::string previewNumber(Id branchId);
  InvoicePage listInvoices(const InvoiceFilter& filter);

  InvoiceResetCounts resetCounts();
  // One transaction: every invoice, its lines, its payments and the stock
  // rows it wrote, then the id sequences, so the next invoice is number 1
  // and inherits nothing. Refused (409) when the counts are no longer the
  // ones the user confirmed.
  InvoiceResetCounts deleteAllInvoices(const InvoiceResetCounts& confirmed);

  std::vector<Customer> customers(const std::string& search, int limit);
  AddCustomerResult addCustomer(const NewCustomer& customer);

  PackageSaved savePackage(const PackageRequest& request);
  PackagePage packages(const std::string& search, int page, int pageSize);
  PackageContents packageItems(Id packageId, Id branchId);

 private:
  double onHand(Id skuId, Id branchId);
  db::Database& db_;
};

}  // namespace tradevane::sales
