#pragma once
// The records the sales commands share on the wire, declared once here: the
// cart line and the figures (the invoice commands, a cart's receipt) and the
// receipt (the invoice commands, the receipt printer's commands).
#include "core/sales/invoice_service.h"
#include "core/sales/receipt.h"
#include "ipc/record.h"

namespace tradevane::sales {

TV_RECORD(CartLine, productId, skuId, name, qty, price, tax, discount, isReturn, isReplace, custom)
TV_RECORD(Figures, salesAmount, returnedAmount, subTotal, discountAmount, taxAmount, grossTotal, billDiscount, billTax,
          netTotal, balance, change, refund)
TV_RECORD(ReceiptLine, name, qty, price, tax, discount, isReturn, isReplace)
TV_RECORD(ReceiptParty, name, address, phone)
TV_RECORD(Receipt, invoiceId, invoiceNumber, invoiceStatus, takenAt, date, time, customerName, lines, figures, paid,
          balance, change, refund, quotation, status, deliverDate, company, branch)
TV_RECORD(DraftReceiptRequest, cart, customerId, editingInvoiceId, invoiceNumber, payment, discount, discountType,
          finalTax, isDelivery, deliveryDate)

}  // namespace tradevane::sales
