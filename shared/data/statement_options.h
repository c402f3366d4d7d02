// What the 23 statement options of a client record (kStatementOptions, layouts.h)
// accept: the letters of each, and the stored form of a finance charge. The options
// form of vxselpas checks what is typed against them; vxmkdata makes its sample
// clients from them, so that every sample client can be saved through the form.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "data/layouts.h"

namespace korva {

// The index in kStatementOptions of the option stored in `field`.
constexpr std::size_t statementOptionIndex(const RecordField& field) {
  for (std::size_t i = 0; i < kStatementOptionCount; ++i)
    if (kStatementOptions[i].offset == field.offset) return i;
  throw "not a statement option";  // a compile error where it is a constant
}

namespace statement_option {

// The options that rules of their own single out.
inline constexpr std::size_t kProgressBilling = statementOptionIndex(client::kOptProgressBilling);
inline constexpr std::size_t kBillingFrequency = statementOptionIndex(client::kOptBillingFrequency);
inline constexpr std::size_t kFinanceCharge = statementOptionIndex(client::kOptFinanceCharge);
inline constexpr std::size_t kFeeTax = statementOptionIndex(client::kOptFeeTaxCode);
inline constexpr std::size_t kExpenseTax = statementOptionIndex(client::kOptExpenseTaxCode);
inline constexpr std::size_t kAdvanceTax = statementOptionIndex(client::kOptAdvanceTaxCode);
inline constexpr std::size_t kPrintFeeDates = statementOptionIndex(client::kOptPrintFeeDates);
// The first of the six format codes, which run to the last option.
inline constexpr std::size_t kFeeFormat = statementOptionIndex(client::kOptFeeFormat);
inline constexpr std::size_t kParagraphFormat = statementOptionIndex(client::kOptParagraphFormat);

// The letters each option accepts; nullptr for the options a rule of their own
// decides: the billing frequency (A to Z), the finance charge (financeChargeValue)
// and the three sales tax codes (blank or 0 to 9). A paragraph format "T" goes only
// with fee dates not printed.
inline constexpr std::array<const char*, kStatementOptionCount> kLetters{
    "YN",  "DSN",        nullptr, "DSN",   "DSN",    nullptr, "YN",  nullptr,
    "IS",  nullptr,      "12345", nullptr, "YN",     "YN",    "BN",  "DSN",
    "YDN", "DETABPCXZN", "ETCN",  "DTN",   "TRBSLN", "SXYN",  "SXYN"};

}  // namespace statement_option

// A finance charge as stored (without leading zeros, "007" is "7"; the field holds it
// left-aligned), or nothing when `entry`, trailing blanks cut, is not N, 0 or 1 to 999.
std::optional<std::string> financeChargeValue(std::string_view entry);

}  // namespace korva
