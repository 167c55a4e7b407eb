#pragma once
// Stored invoices outside the point of sale: the history with its filters and
// summary cards, settling what a customer paid, and the running-services
// queue (consumption of lines, shipping).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/sales/invoice_service.h"
#include "db/database.h"

namespace tradevane::sales {

// Figures over every invoice a filter matches, rounded to the cent.
struct InvoiceSummary {
  std::int64_t count = 0;
  double saleAmount = 0;
  double cashReceived = 0;
  double pendingBalance = 0;
  double netProfit = 0;
};

struct SettleRequest {
  Id id = 0;
  std::optional<std::string> status;  // "paid", "partial", "unpaid"; none keeps the stored one
  std::optional<double> amount;
};

struct SettleResult {
  Id id = 0;
  std::string status;
  double paidAmount = 0;
  double balanceAmount = 0;
  std::optional<Id> paymentId;  // the payment row when paid changed
};

// A line of an invoice in the queue. product_id is what is stored: an id, or
// the text of a custom entry ("CUSTOM-..."), or null.
struct QueueItem {
  Id id = 0;
  nlohmann::ordered_json product_id;
  std::optional<std::string> saved_product_name;
  std::optional<std::string> current_product_name;
  double quantity = 0;
  double quantity_consume = 0;
};

struct ConsumeLine {
  Id id = 0;
  std::optional<double> consumed;
};

struct ConsumedLine {
  Id id = 0;
  double quantity_consume = 0;
};

class InvoiceHistory {
 public:
  explicit InvoiceHistory(db::Database& db) : db_(db) {}

  // One page, newest first, with the number of matching invoices.
  InvoicePage list(const InvoiceFilter& filter);
  // The page fields of the filter are not used. count is every matching
  // invoice; the amounts and the profit leave out quotations, drafts and
  // held carts, which are no sales.
  InvoiceSummary summary(const InvoiceFilter& filter);

  // One transaction: the invoice's paid, balance and status, and a payment row
  // for the change of paid (negative when it went down). A quotation is
  // refused (409): it becomes a sale, with its stock, at the counter.
  SettleResult settle(const SettleRequest& request);

  // Invoices waiting to be fulfilled ("processing" or "pending_payment").
  InvoicePage queue(int page, int pageSize);
  std::vector<QueueItem> items(Id invoiceId);
  // Consumed quantities are held to 0..sold; no stock moves.
  std::vector<ConsumedLine> consume(Id invoiceId, const std::vector<ConsumeLine>& lines);
  // Only a processing invoice ships.
  std::string ship(Id invoiceId);

 private:
  db::Database& db_;
};

}  // namespace tradevane::sales
