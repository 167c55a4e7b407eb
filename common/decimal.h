#pragma once
// Decimal numbers as people type and read them: strict parsing of typed text,
// amounts without binary noise, money written to the cent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tradevane {

// A number typed on a screen or kept as text: optional blanks around an
// optional sign and a decimal number ("12.5", " 3 ", "1e3"). The same in every
// locale: the window toolkit sets the user's locale, whose decimal comma
// would otherwise break "12.5". nullopt when the text is not such a number
// (hex, "inf", "nan", "12abc", out of range).
std::optional<double> parseDecimal(std::string_view text);

// Whole cents of a decimal amount typed as text, read digit by digit (never
// through a binary float): the amount times 100, rounded to the nearest whole
// cent with halves upward, so "1.005" is 101, "0.285" is 29 and "-0.125" is
// -12. Accepts what parseDecimal accepts (blanks around, a sign, "5.", ".5",
// an exponent); nullopt for anything else and for amounts beyond kMaxAmount.
std::optional<std::int64_t> parseCents(std::string_view text);

// Cents written as a plain decimal amount with two decimals: 123456 ->
// "1234.56", -5 -> "-0.05".
std::string centsText(std::int64_t cents);

// A sum of decimal amounts (quantities, money) without the binary noise of
// its additions: 0.1 + 0.2 gives 0.3, not 0.30000000000000004. Rounds to nine
// decimals, fewer for large values so no more than 15 digits are kept.
double cleanDecimal(double value);

// A money figure written with exactly two decimals: the cent of the decimal
// amount the figure stands for, halves away from zero. Binary noise far below
// a cent (1 - 0.175 is stored as 0.82499999...) does not decide a half cent,
// and a figure that rounds to nothing is "0.00", never "-0.00".
std::string toFixed2(double value);

// Whole cents of a figure: the cent of the decimal amount it stands for,
// decided as toFixed2 decides it (halves away from zero, binary noise far
// below a cent ignored). For figures within kMaxAmount; nullopt for NaN,
// infinities and anything past that bound.
std::optional<std::int64_t> toCents(double value);

// The amount of whole cents as a figure (the double nearest the decimal).
double fromCents(std::int64_t cents);

// The shortest text of a cleaned decimal, for messages ("6", "2.5").
std::string decimalText(double value);

// Sane bounds for what a shop moves and charges: anything past them is a
// typing slip or an attack on the figures, never stock or money.
inline constexpr double kMaxQuantity = 1e9;
inline constexpr double kMaxAmount = 1e12;

// A string of decimal digits plus one ("199" -> "200", "999" -> "1000").
std::string incrementDigits(std::string digits);

}  // namespace tradevane
