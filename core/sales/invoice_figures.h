#pragma once
// The figures of an invoice, computed from its lines and bill fields. Pure:
// the page computes the same figures from the same rules for display, the
// core computes them again for everything it stores.
#include <string>
#include <vector>

namespace tradevane::sales {

struct FigureLine {
  double qty = 0;       // signed: negative on a return line
  double price = 0;
  double tax = 0;       // percent
  double discount = 0;  // percent
  bool isReturn = false;
  bool isReplace = false;
};

struct BillFields {
  double payment = 0;
  double discount = 0;
  std::string discountType = "%";  // "%" or "Rs"
  double finalTax = 0;             // percent
  // What the invoice had received before this save (an opened invoice's
  // paid amount; 0 for a new one): what it no longer covers goes back.
  double paidBefore = 0;
};

struct Figures {
  double salesAmount = 0;
  double returnedAmount = 0;
  double subTotal = 0;
  double discountAmount = 0;
  double taxAmount = 0;
  double grossTotal = 0;
  double billDiscount = 0;
  double billTax = 0;
  double netTotal = 0;
  double balance = 0;
  double change = 0;
  double refund = 0;  // money handed back: paidBefore beyond the net total (or 0)
};

// A figure rounded to the cent: binary noise dropped first, then halves away
// from zero; never -0.
double roundCents(double value);

// Every figure from the unrounded amounts, each rounded to the cent at the end;
// balance, change and refund from the net total as rounded, so they agree to
// the cent with what is shown and stored.
Figures computeFigures(const std::vector<FigureLine>& lines, const BillFields& bill);

}  // namespace tradevane::sales
