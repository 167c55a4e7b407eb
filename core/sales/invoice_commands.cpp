// invoice.*: invoices of the point of sale, its customers and its packages.
//
//   CartLine = {productId: id | null, skuId: id | null, name, qty, price, tax, discount,
//               isReturn, isReplace, custom?: bool}
//   Customer = {id: id | null, name, phone, address}   (id null: the walk-in "Walking Customer")
//   Figures  = {salesAmount, returnedAmount, subTotal, discountAmount, taxAmount, grossTotal,
//               billDiscount, billTax, netTotal, balance, change, refund}
//              (rounded to the cent; balance, change and refund from the rounded net total; refund:
//               what an opened invoice had received beyond its new total)
//
//   invoice.save          {cart: [CartLine], customerId: id | null, branchId, editingInvoiceId: id | null,
//                          returnStage: "normal" | "return" | "replace", label: HOLD | PROCESSING | PAID |
//                          QUOTATION | UNPAID | PARTIAL | null, payment, discount, discountType: "%" | "Rs",
//                          finalTax, billDate: "YYYY-MM-DD", isDelivery, deliveryDate: "YYYY-MM-DD" | ""}
//                         -> {id, invoiceNumber, status, figures: Figures, paidAmount, balanceAmount, refund,
//                             onHand: [{skuId, branchId, onHand}]}
//                         (400 with nothing written for bad input: a line total or bill total past
//                          1000000000000, a fixed discount above the bill ("The discount is more than the
//                          bill."), PARTIAL not strictly between 0 and the total, a custom return beyond what
//                          the invoice sold as custom entries or on a new invoice, a stockable SKU of a sale
//                          beyond its on-hand at the invoice's branch after what an edit gives back ("Only
//                          <n> of <name> in stock."); without a label the status follows the money (paid,
//                          partial, unpaid); in return mode the invoice keeps what it received, less what it
//                          no longer comes to, which is the answer's refund; every change of the paid amount
//                          writes an invoice_payments row for the difference; one save at a time for the
//                          program: another waits up to 2 s, then 409 "A save is already running.")
//   invoice.resetCounts   {} -> {invoices, lines, payments, stockRows}   (what "Delete All Invoices" removes)
//   invoice.deleteAll     {invoices, lines, payments, stockRows} (the counts the user confirmed)
//                         -> {invoices, lines, payments, stockRows}   (what was deleted; one transaction with the
//                          stock rows the invoices wrote and the id sequences, so the next invoice gets id 1;
//                          409 and nothing deleted when the counts changed since)
//   invoice.open          {key: id | number text} -> Invoice | null
//                         Invoice = {id, invoiceNumber, status, branchId, customer: Customer, billDate,
//                                    isDelivery, deliveryDate, totalAmount, paidAmount, balanceAmount,
//                                    discount, discountType, finalTax,
//                                    lines: [{productId, skuId, name, qty, price, tax, discount, costPrice,
//                                             total, custom, maxStock: number | null}]}
//   invoice.navigate      {number, direction: "prev" | "next"} -> Invoice | null
//   invoice.previewNumber {branchId} -> {number}
//   invoice.list          {id?, search?, branchId?, from?, to?, status?, customer?, number?, page? (0),
//                          pageSize? (1..100, 50)}
//                         -> {rows: [{id, invoice_no, invoice_date, status, total_amount, paid_amount,
//                                     balance_amount, customer_id, customer_name, branch_id, profit}], total}
//                         (newest first; id: only that invoice, whatever the rest says; search: invoice_no
//                          or customer name contains it ignoring case, "walk-in" for an invoice without a
//                          customer name; status "all" or blank: any; customer/number: the older filters on
//                          the name and on the number alone; filters as in the history, invoice_history.h)
//   invoice.summary       the filter of invoice.list (page fields unused)
//                         -> {count, saleAmount, cashReceived, pendingBalance, netProfit}
//                         (one aggregate over every matching invoice, not the page; cents; count is every
//                          match, the amounts and the profit leave out quotations, drafts and holds)
//   invoice.settle        {id, status: "paid" | "partial" | "unpaid" | null, amount}
//                         -> {id, status, paidAmount, balanceAmount, paymentId: id | null}
//                         (0 <= amount <= total, else 400; the status must agree with the amount: paid =
//                          total, unpaid = 0, partial strictly between; null keeps the stored status, which
//                          must agree too when it is one of those three; a change of paid writes a cash
//                          invoice_payments row for the difference in the same transaction, negative and
//                          referenced "Refund: <number>" when paid went down; 404 unknown id; 409 for a
//                          quotation, which becomes a sale only at the counter)
//   invoice.queue         {page? (0), pageSize? (1..100, 50)} -> {rows: [row of invoice.list], total}
//                         (status "processing" or "pending_payment", newest first)
//   invoice.items         {invoiceId} -> [{id, product_id, saved_product_name, current_product_name, quantity,
//                                         quantity_consume}]
//                         (product_id as stored: an id, a custom entry's text, or null; 404 unknown invoice)
//   invoice.consume       {invoiceId, lines: [{id, consumed}]} -> [{id, quantity_consume}]
//                         (each held to 0..quantity, 0 on a return line; a line of another invoice: 400 and
//                          nothing written; moves no stock)
//   invoice.ship          {id} -> {id, status: "shipped"}   (409 unless the invoice is processing; 404 unknown)
//   invoice.customers     {search?, limit? (1..10, 10)} -> [Customer]
//   invoice.addCustomer   {name, phone, address, branchId} -> {added, customer: Customer | null}
//                         (a phone a customer already has: nothing stored, added false)
//   invoice.savePackage   {name? ("Quick Package"), cart: [CartLine], customerId: id | null, discount,
//                          discountType, finalTax} -> {id, totalAmount}
//                         (the deal keeps the bill discount and tax; totalAmount is the net total; a fixed
//                          discount above the bill is refused)
//   invoice.packages      {search?, page? (0), pageSize? (1..100, 50)}
//                         -> {rows: [{id, package_name, customer_id, customer_name, total_amount, notes,
//                                     created_at}], total}   (newest first)
//   invoice.receipt       {id} -> Receipt   (404 unknown id)
//                         Receipt = {invoiceId, invoiceNumber (no "#"), invoiceStatus, takenAt (ISO UTC), date
//                                    ("DD/MM/YYYY", this computer's time), time ("HH:MM"), customerName: text | null
//                                    (null: a walk-in), lines: [{name, qty, price, tax, discount, isReturn,
//                                    isReplace}], figures: Figures, paid, balance, change, refund (what the
//                                    invoice's last change of paid handed back), quotation, status ("PAID" |
//                                    "PARTIAL" | "UNPAID" | "QUOTATION"), deliverDate, company: {name, address,
//                                    phone}, branch: the first branch, as company}
//                         (what the printed receipt says, from the stored invoice: a reprint)
//   invoice.packageItems  {packageId, branchId}
//                         -> {items: [{productId, skuId, name, qty, price, tax, discount, total, custom, maxStock}],
//                             discount, discountType, finalTax}   (the deal's bill fields, 0 and "%" when none)
#include "core/sales/invoice_commands.h"

#include <iostream>

#include "core/sales/invoice_history.h"
#include "core/sales/invoice_service.h"
#include "core/sales/receipt.h"
#include "core/sales/sales_records.h"
#include "db/database_service.h"
#include "ipc/logged.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::sales {

TV_RECORD(Customer, id, name, phone, address)
TV_RECORD(SaveRequest, cart, customerId, branchId, editingInvoiceId, returnStage, label, payment, discount,
          discountType, finalTax, billDate, isDelivery, deliveryDate)
TV_RECORD(OnHand, skuId, branchId, onHand)
TV_RECORD(SaveResult, id, invoiceNumber, status, figures, paidAmount, balanceAmount, refund, onHand)
TV_RECORD(InvoiceLine, productId, skuId, name, qty, price, tax, discount, costPrice, total, custom, maxStock)
TV_RECORD(Invoice, id, invoiceNumber, status, branchId, customer, billDate, isDelivery, deliveryDate, totalAmount,
          paidAmount, balanceAmount, discount, discountType, finalTax, lines)
TV_RECORD(InvoiceFilter, id, search, branchId, from, to, status, customer, number, page, pageSize)
TV_RECORD(InvoiceRow, id, invoice_no, invoice_date, status, total_amount, paid_amount, balance_amount, customer_id,
          customer_name, branch_id, profit)
TV_RECORD(InvoicePage, rows, total)
TV_RECORD(InvoiceSummary, count, saleAmount, cashReceived, pendingBalance, netProfit)
TV_RECORD(SettleRequest, id, status, amount)
TV_RECORD(SettleResult, id, status, paidAmount, balanceAmount, paymentId)
TV_RECORD(ConsumeLine, id, consumed)
TV_RECORD(ConsumedLine, id, quantity_consume)
TV_RECORD(NewCustomer, name, phone, address, branchId)
TV_RECORD(AddCustomerResult, added, customer)
TV_RECORD(PackageRequest, name, cart, customerId, discount, discountType, finalTax)
TV_RECORD(PackageSaved, id, totalAmount)
TV_RECORD(PackageRow, id, package_name, customer_id, customer_name, total_amount, notes, created_at)
TV_RECORD(PackagePage, rows, total)
TV_RECORD(PackageItem, productId, skuId, name, qty, price, tax, discount, total, custom, maxStock)
TV_RECORD(PackageContents, items, discount, discountType, finalTax)
TV_RECORD(InvoiceResetCounts, invoices, lines, payments, stockRows)

namespace {

using ipc::Json;

using ipc::logged;

}  // namespace

void registerInvoiceCommands(ipc::Router& router, db::DatabaseService& databases) {
  router.add("invoice.save", [&databases](const Json& args) -> Json {
    SaveRequest request;
    ipc::readArgs(args, request, {"cart", "branchId"});
    return logged("SAVE ERROR:", [&] { return Json(InvoiceService(*databases.get()).saveInvoice(request)); });
  });

  router.add("invoice.open", [&databases](const Json& args) -> Json {
    const Json& key = ipc::requireArg(args, "key");
    const std::string text = key.is_number_integer() ? std::to_string(ipc::readId(key, "key")) : ipc::readText(key, "key");
    return logged("Load Invoice Error:",
                  [&] { return ipc::field::write(InvoiceService(*databases.get()).openInvoice(text)); });
  });

  router.add("invoice.navigate", [&databases](const Json& args) -> Json {
    const auto number = ipc::requiredArg<std::string>(args, "number");
    const auto direction = ipc::requiredArg<std::string>(args, "direction");
    return logged("Load Invoice Error:", [&] {
      return ipc::field::write(InvoiceService(*databases.get()).navigateInvoice(number, direction));
    });
  });

  router.add("invoice.previewNumber", [&databases](const Json& args) -> Json {
    const auto branchId = ipc::requiredArg<Id>(args, "branchId");
    return Json{{"number", InvoiceService(*databases.get()).previewNumber(branchId)}};
  });

  router.add("invoice.list", [&databases](const Json& args) -> Json {
    InvoiceFilter filter;
    if (!args.is_null()) ipc::readArgs(args, filter);
    return logged("Fetch invoices error:", [&] { return Json(InvoiceHistory(*databases.get()).list(filter)); });
  });

  router.add("invoice.summary", [&databases](const Json& args) -> Json {
    InvoiceFilter filter;
    if (!args.is_null()) ipc::readArgs(args, filter);
    return logged("Fetch invoices error:", [&] { return Json(InvoiceHistory(*databases.get()).summary(filter)); });
  });

  router.add("invoice.settle", [&databases](const Json& args) -> Json {
    SettleRequest request;
    ipc::readArgs(args, request, {"id", "amount"});
    return logged("Update Error:", [&] { return Json(InvoiceHistory(*databases.get()).settle(request)); });
  });

  router.add("invoice.queue", [&databases](const Json& args) -> Json {
    const auto page = ipc::optionalArg<int>(args, "page", 0);
    const auto pageSize = ipc::optionalArg<int>(args, "pageSize", 50);
    return logged("Fetch invoices error:",
                  [&] { return Json(InvoiceHistory(*databases.get()).queue(page, pageSize)); });
  });

  router.add("invoice.items", [&databases](const Json& args) -> Json {
    const auto invoiceId = ipc::requiredArg<Id>(args, "invoiceId");
    return logged("Load Items Error:", [&] {
      Json out = Json::array();
      for (const QueueItem& item : InvoiceHistory(*databases.get()).items(invoiceId)) {
        out.push_back(Json{{"id", item.id},
                           {"product_id", item.product_id},
                           {"saved_product_name", ipc::field::write(item.saved_product_name)},
                           {"current_product_name", ipc::field::write(item.current_product_name)},
                           {"quantity", item.quantity},
                           {"quantity_consume", item.quantity_consume}});
      }
      return out;
    });
  });

  router.add("invoice.consume", [&databases](const Json& args) -> Json {
    const auto invoiceId = ipc::requiredArg<Id>(args, "invoiceId");
    const auto lines = ipc::requiredArg<std::vector<ConsumeLine>>(args, "lines");
    return logged("Save Error:", [&] {
      return ipc::toJsonList(InvoiceHistory(*databases.get()).consume(invoiceId, lines));
    });
  });

  router.add("invoice.ship", [&databases](const Json& args) -> Json {
    const auto id = ipc::requiredArg<Id>(args, "id");
    return logged("Update Error:", [&] {
      const std::string status = InvoiceHistory(*databases.get()).ship(id);
      return Json{{"id", id}, {"status", status}};
    });
  });

  router.add("invoice.resetCounts", [&databases](const Json&) -> Json {
    return logged("Reset failed:", [&] { return ipc::field::write(InvoiceService(*databases.get()).resetCounts()); });
  });

  router.add("invoice.deleteAll", [&databases](const Json& args) -> Json {
    InvoiceResetCounts confirmed;
    ipc::readArgs(args, confirmed, {"invoices", "lines", "payments", "stockRows"});
    return logged("Reset failed:", [&] {
      return ipc::field::write(InvoiceService(*databases.get()).deleteAllInvoices(confirmed));
    });
  });

  router.add("invoice.receipt", [&databases](const Json& args) -> Json {
    const auto id = ipc::requiredArg<Id>(args, "id");
    return logged("Receipt Error:", [&] { return Json(ReceiptService(*databases.get()).ofInvoice(id)); });
  });

  router.add("invoice.customers", [&databases](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const auto limit = ipc::optionalArg<int>(args, "limit", 10);
    return logged("Fetch customers error:",
                  [&] { return ipc::toJsonList(InvoiceService(*databases.get()).customers(search, limit)); });
  });

  router.add("invoice.addCustomer", [&databases](const Json& args) -> Json {
    NewCustomer customer;
    ipc::readArgs(args, customer);
    return logged("Duplicate or Error:", [&] { return Json(InvoiceService(*databases.get()).addCustomer(customer)); });
  });

  router.add("invoice.savePackage", [&databases](const Json& args) -> Json {
    PackageRequest request;
    ipc::readArgs(args, request, {"cart"});
    return logged("PACKAGE SAVE ERROR:", [&] { return Json(InvoiceService(*databases.get()).savePackage(request)); });
  });

  router.add("invoice.packages", [&databases](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const auto page = ipc::optionalArg<int>(args, "page", 0);
    const auto pageSize = ipc::optionalArg<int>(args, "pageSize", 50);
    return logged("Fetch packages error:",
                  [&] { return Json(InvoiceService(*databases.get()).packages(search, page, pageSize)); });
  });

  router.add("invoice.packageItems", [&databases](const Json& args) -> Json {
    const auto packageId = ipc::requiredArg<Id>(args, "packageId");
    const auto branchId = ipc::requiredArg<Id>(args, "branchId");
    return logged("Error fetching package items:", [&] {
      return Json(InvoiceService(*databases.get()).packageItems(packageId, branchId));
    });
  });
}

}  // namespace tradevane::sales
