// "Delete All Invoices": everything the invoices wrote goes with them, in one
// transaction, and only then do the ids start again.
#include <gtest/gtest.h>

#include "core/sales/invoice_service.h"
#include "ipc/router.h"
#include "sales_fixture.h"

namespace tradevane::sales {
namespace {

class InvoiceResetTest : public SalesTest {};

TEST_F(InvoiceResetTest, RemovesInvoicesWithTheirPaymentsAndStockRowsThenNumbersFromOne) {
  SaveRequest sale = request({line(tea_, 3, 100), line(sugar_, 1, 50)}, "PAID");
  sale.payment = 350;
  const SaveResult first = invoices().saveInvoice(sale);
  SaveRequest unpaid = request({line(tea_, 2, 100)}, std::nullopt);
  invoices().saveInvoice(unpaid);
  stock().adjust({sugar_, 4, "adjustment_in", kMain, "found"});  // not an invoice's row: stays
  ASSERT_EQ(onHandAt(tea_, kMain), 5);

  const InvoiceResetCounts counts = invoices().resetCounts();
  EXPECT_EQ(counts.invoices, 2);
  EXPECT_EQ(counts.lines, 3);
  EXPECT_EQ(counts.payments, count("SELECT COUNT(*) FROM invoice_payments"));
  EXPECT_GE(counts.payments, 1);
  EXPECT_EQ(counts.stockRows, 3);

  invoices().deleteAllInvoices(counts);
  for (const char* table : {"invoices", "invoice_items", "invoice_payments"}) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions WHERE source_id IS NOT NULL"), 0);
  // The receipts and the adjustment remain; the sold units are back.
  EXPECT_EQ(onHandAt(tea_, kMain), 10);
  EXPECT_EQ(onHandAt(sugar_, kMain), 14);

  const SaveResult next = invoices().saveInvoice(request({line(tea_, 1, 100)}, std::nullopt));
  EXPECT_EQ(next.id, 1);
  EXPECT_EQ(next.invoiceNumber, first.invoiceNumber);
  EXPECT_EQ(ledgerOf(next.id).size(), 1u);  // inherits no old rows
  EXPECT_EQ(count("SELECT MIN(id) FROM invoice_items"), 1);
}

TEST_F(InvoiceResetTest, CountsThatChangedSinceTheConfirmationDeleteNothing) {
  invoices().saveInvoice(request({line(tea_, 1, 100)}, std::nullopt));
  const InvoiceResetCounts shown = invoices().resetCounts();
  invoices().saveInvoice(request({line(sugar_, 1, 50)}, std::nullopt));  // a sale in between
  try {
    invoices().deleteAllInvoices(shown);
    ADD_FAILURE() << "deleted against stale counts";
  } catch (const ipc::CommandError& e) {
    EXPECT_EQ(e.status(), 409);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions WHERE source_id IS NOT NULL"), 2);
  const SaveResult next = invoices().saveInvoice(request({line(tea_, 1, 100)}, std::nullopt));
  EXPECT_EQ(next.id, 3);  // the sequence was not reset either
}

}  // namespace
}  // namespace tradevane::sales
