#include "core/sales/invoice_figures.h"

#include <cmath>

#include "common/decimal.h"

namespace tradevane::sales {

double roundCents(double value) {
  if (!std::isfinite(value)) return value;
  // toFixed2 already knows how to decide a cent on the decimal the figure
  // stands for; reading its text back keeps one rounding rule in the program.
  const double rounded = parseDecimal(toFixed2(value)).value_or(0);
  return rounded == 0 ? 0.0 : rounded;
}

Figures computeFigures(const std::vector<FigureLine>& lines, const BillFields& bill) {
  double sales = 0, returned = 0, discounts = 0, taxes = 0;
  for (const FigureLine& line : lines) {
    const double amount = line.price * line.qty;
    const double lineDiscount = amount * line.discount / 100;
    const double lineTax = (amount - lineDiscount) * line.tax / 100;
    if (line.isReturn) {
      returned += amount;
    } else {
      sales += amount;
    }
    discounts += lineDiscount;
    taxes += lineTax;
  }
  const double returnedAmount = std::fabs(returned);
  const double subTotal = sales - returnedAmount;
  const double gross = subTotal - discounts + taxes;
  const double billDiscount = bill.discountType == "%" ? gross * bill.discount / 100 : bill.discount;
  const double billTax = (gross - billDiscount) * bill.finalTax / 100;
  const double net = roundCents(gross - billDiscount + billTax);

  Figures f;
  f.salesAmount = roundCents(sales);
  f.returnedAmount = roundCents(returnedAmount);
  f.subTotal = roundCents(subTotal);
  f.discountAmount = roundCents(discounts);
  f.taxAmount = roundCents(taxes);
  f.grossTotal = roundCents(gross);
  f.billDiscount = roundCents(billDiscount);
  f.billTax = roundCents(billTax);
  f.netTotal = net;
  f.balance = roundCents(net - bill.payment > 0 ? net - bill.payment : 0);
  f.change = roundCents(bill.payment - net > 0 ? bill.payment - net : 0);
  // Paid never goes below nothing: past that, what the shop owes is change.
  const double covered = net > 0 ? net : 0;
  f.refund = roundCents(bill.paidBefore - covered > 0 ? bill.paidBefore - covered : 0);
  return f;
}

}  // namespace tradevane::sales
