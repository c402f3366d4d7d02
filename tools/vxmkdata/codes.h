// The sample firm's transaction codes, categories and sales tax rates.
#pragma once

#include <array>

namespace korva::mkdata {

// Transaction codes: record n of qztcode.dta is kCodes[n - 1].
enum class CodeKind { Fee, Progress, Expense, Advance, Payment };

// One row of the code table. Rows are filled by position, so changing the order of the fields
// means changing every row.
struct CodeDef {
  const char* description;
  const char* more1;  // further lines in qztcdesc.dta, may be null
  // Set only in rows that also set more1, as in LEGAL RESEARCH and TRIAL PREPARATION.
  const char* more2;
  CodeKind kind;
  // Both are 0 for fee, progress and payment codes. PHOTOCOPIES has 500 and 8000, which is 5.00 to
  // 80.00.
  long long low, high;  // amount range of a cost, in hundredths
};

// A row's place is its code number: the first row is code 1, so code 21 is kCodes[20],
// PHOTOCOPIES. Inserting or removing a row shifts every later code and the constants below that
// name them. Codes 1 to 20 are fees except 12; 21 to 26, 36 and 37 are expenses; 27 to 35 are
// advances; 38 to 40 are payments. The size is fixed at 40, so a missing row would leave a last
// entry with a null description, and an extra one would not compile.
inline constexpr std::array<CodeDef, 40> kCodes{{
    {"CONFERENCE WITH CLIENT", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"TELEPHONE CONFERENCE", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"LEGAL RESEARCH", "AND ANALYSIS OF APPLICABLE STATUTES", "AND CASE LAW", CodeKind::Fee, 0, 0},
    {"DRAFTING OF DOCUMENTS", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"REVIEW OF DOCUMENTS", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"COURT APPEARANCE", "INCLUDING TRAVEL TO AND FROM COURTHOUSE", nullptr, CodeKind::Fee, 0, 0},
    {"DEPOSITION", "PREPARATION FOR AND ATTENDANCE AT DEPOSITION", nullptr, CodeKind::Fee, 0, 0},
    {"TRAVEL TIME", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"CORRESPONDENCE", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"NEGOTIATIONS", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"TRIAL PREPARATION", "REVIEW OF EXHIBITS AND WITNESS OUTLINES",
     "PRETRIAL CONFERENCE WITH CO-COUNSEL", CodeKind::Fee, 0, 0},
    {"PROGRESS BILLING", nullptr, nullptr, CodeKind::Progress, 0, 0},
    {"ABSTRACT EXAMINATION", nullptr, nullptr, CodeKind::Fee, 0, 0},  // deleted (13)
    {"CLOSING", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"ESTATE ADMINISTRATION", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"MEDIATION", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"OFFICE CONFERENCE", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"FILING AND SERVICE", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"CLIENT MEETING", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"PARALEGAL SERVICES", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"PHOTOCOPIES", nullptr, nullptr, CodeKind::Expense, 500, 8000},
    {"POSTAGE", nullptr, nullptr, CodeKind::Expense, 100, 2500},
    {"COURIER SERVICE", nullptr, nullptr, CodeKind::Expense, 1500, 6000},
    {"LONG DISTANCE CALLS", nullptr, nullptr, CodeKind::Expense, 200, 3000},
    {"TRAVEL EXPENSES", nullptr, nullptr, CodeKind::Expense, 2000, 40000},
    {"COMPUTER RESEARCH", nullptr, nullptr, CodeKind::Expense, 2500, 25000},
    {"FILING FEES", nullptr, nullptr, CodeKind::Advance, 5000, 40000},
    {"COURT REPORTER", "TRANSCRIPT AND APPEARANCE FEE", nullptr, CodeKind::Advance, 15000, 90000},
    {"RECORDING FEES", nullptr, nullptr, CodeKind::Advance, 1000, 9000},
    {"SERVICE OF PROCESS", nullptr, nullptr, CodeKind::Advance, 3500, 12000},
    {"EXPERT WITNESS FEES", "PER ENGAGEMENT LETTER", nullptr, CodeKind::Advance, 50000, 350000},
    {"TITLE SEARCH", nullptr, nullptr, CodeKind::Advance, 10000, 45000},
    {"WITNESS FEES", nullptr, nullptr, CodeKind::Advance, 4000, 10000},
    {"MEDIATOR FEES", nullptr, nullptr, CodeKind::Advance, 30000, 120000},
    {"APPRAISAL FEES", nullptr, nullptr, CodeKind::Advance, 25000, 80000},
    {"MESSENGER", nullptr, nullptr, CodeKind::Expense, 1000, 4000},
    {"FAX CHARGES", nullptr, nullptr, CodeKind::Expense, 100, 1500},
    {"PAYMENT - THANK YOU", nullptr, nullptr, CodeKind::Payment, 0, 0},
    {"FEE PAYMENT", nullptr, nullptr, CodeKind::Payment, 0, 0},
    {"COST PAYMENT", nullptr, nullptr, CodeKind::Payment, 0, 0},
}};
// Counted from 1 like the records, so this is kCodes[12], ABSTRACT EXAMINATION. generateFirm
// reports it in the shape as the deleted code.
inline constexpr int kDeletedCode = 13;
// This is kCodes[11], the only row of kind Progress.
inline constexpr int kProgressCode = 12;
// This and the next two are kCodes[37] to kCodes[39], the only rows of kind Payment. They must
// move together with those rows.
inline constexpr int kRegularPaymentCode = 38;
inline constexpr int kFeePaymentCode = 39;
inline constexpr int kCostPaymentCode = 40;
// Reaches the menu context as the highest category by way of FirmShape.
inline constexpr int kCategories = 10;

// Sales tax rates by tax code, in hundredths of a percent (600 = 6 %).
inline constexpr std::array<long long, 10> kTaxBasisPoints{0, 600, 500, 725, 0, 0, 0, 0, 0, 0};

}  // namespace korva::mkdata
