#pragma once
// What a receipt says, as one record: made from a stored invoice (after a
// sale, for a reprint) or from a cart not stored yet ("Print"). The printed
// document of the page and the ESC/POS bytes of the core are both drawn from
// it, so their figures and texts cannot drift apart.
#include <optional>
#include <string>
#include <vector>

#include "core/sales/invoice_figures.h"
#include "core/sales/invoice_service.h"
#include "db/database.h"

namespace tradevane::sales {

struct ReceiptLine {
  std::string name;
  double qty = 0;  // signed: negative on a return line
  double price = 0;
  double tax = 0;
  double discount = 0;
  bool isReturn = false;
  bool isReplace = false;
};

struct ReceiptParty {
  std::string name;
  std::string address;
  std::string phone;
};

struct Receipt {
  std::optional<Id> invoiceId;  // none for a cart not stored
  std::string invoiceNumber;    // without "#"
  std::string invoiceStatus;    // as stored ("paid", "hold", ...); "draft" for a cart
  std::string takenAt;          // the sale's moment, ISO 8601 UTC (now for a cart)
  std::string date;             // that moment on this computer's clock: "DD/MM/YYYY"
  std::string time;             // and "HH:MM"
  std::optional<std::string> customerName;  // none: a walk-in
  std::vector<ReceiptLine> lines;
  Figures figures;
  double paid = 0;
  double balance = 0;
  double change = 0;
  double refund = 0;  // money handed back by the invoice's last change of paid
  bool quotation = false;
  std::string status;       // "PAID", "PARTIAL", "UNPAID" or "QUOTATION"
  std::string deliverDate;  // "" for a takeaway
  ReceiptParty company;     // as stored; blanks where nothing is stored
  ReceiptParty branch;      // the first branch
};

// A cart to print before it is stored, as the counter holds it.
struct DraftReceiptRequest {
  std::vector<CartLine> cart;
  std::optional<Id> customerId;
  std::optional<Id> editingInvoiceId;  // an opened invoice: what it had received
  std::string invoiceNumber;
  double payment = 0;
  double discount = 0;
  std::string discountType = "%";
  double finalTax = 0;
  bool isDelivery = false;
  std::string deliveryDate;
};

// The status line of a receipt: QUOTATION, else PAID when the paid figure
// covers a total above 0, else PARTIAL when something was paid, else UNPAID.
std::string receiptStatus(bool quotation, double paid, double netTotal);

// A stored moment ("YYYY-MM-DDTHH:MM:SS.mmmZ" or "YYYY-MM-DD HH:MM:SS", UTC)
// as this computer's local "DD/MM/YYYY" and "HH:MM"; the date alone when no
// time is stored.
std::pair<std::string, std::string> localDateAndTime(const std::string& utcMoment);

class ReceiptService {
 public:
  explicit ReceiptService(db::Database& db) : db_(db) {}

  // The receipt of a stored invoice; 404 for an unknown id.
  Receipt ofInvoice(Id invoiceId);
  // The receipt of a cart, nothing stored.
  Receipt ofDraft(const DraftReceiptRequest& request);
  // The company and the first branch, as the receipt's header names them.
  void fillShop(Receipt& receipt);

 private:
  db::Database& db_;
};

}  // namespace tradevane::sales
