// A small firm for the tests of this program: clients, bills, payments with their
// allocation chains and receipt allocation records, built through the data library
// in a temporary data directory.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "data/operations.h"
#include "runtime/context.h"
#include "testing/files.h"
#include "testing/firm.h"
#include "testing/report_lines.h"

namespace korva::reverse::testing {

// Billed and due amounts of a bill, in hundredths.
struct BillAmounts {
  long long feesBilled = 0, feesDue = 0;
  long long expensesBilled = 0, expensesDue = 0;
  long long advancesBilled = 0, advancesDue = 0;
  long long financeBilled = 0, financeDue = 0;
  long long feeTaxBilled = 0, feeTaxDue = 0;
  long long expenseTaxBilled = 0, expenseTaxDue = 0;
  long long advanceTaxBilled = 0, advanceTaxDue = 0;
};

struct Payment {
  char type = 'R';
  char subtype = ' ';
  long long amount = 0;
  long long unapplied = 0;
  long applyTo = 0;
  long statement = 0;
  long long progressFees = 0;
  std::string date = "030124";
  std::vector<std::pair<std::string, long long>> allocations = {};  // code, amount
};

class Firm : public korva::testing::TestFirm {
 public:
  Firm() { context.topMargin = 0; }

  using TestFirm::client;
  // A client with its chains and indexes linked.
  long client(long long number, const std::string& name, int primary = 1) {
    const long n =
        client({.number = number, .name = name, .re = "GENERAL MATTERS", .primary = primary});
    finish();
    return n;
  }

  // A bill dated 02/01/24; finance charges and sales taxes as well as the amounts the
  // kit's ledger fields give.
  long bill(long clientRecord, long statement, const BillAmounts& a, char progress = ' ',
            char status = 'P') {
    return ledger(clientRecord, {.date = "020124",
                                 .status = status,
                                 .feesBilled = a.feesBilled,
                                 .feesDue = a.feesDue,
                                 .expensesBilled = a.expensesBilled,
                                 .expensesDue = a.expensesDue,
                                 .advancesBilled = a.advancesBilled,
                                 .advancesDue = a.advancesDue,
                                 .progress = progress,
                                 .more = [&](LedgerRecord& r) {
                                   r.setStatementNumber(statement);
                                   r.setFinanceChargeBilled(a.financeBilled);
                                   r.setFinanceChargeDue(a.financeDue);
                                   r.setFeeTaxBilled(a.feeTaxBilled);
                                   r.setFeeTaxDue(a.feeTaxDue);
                                   r.setExpenseTaxBilled(a.expenseTaxBilled);
                                   r.setExpenseTaxDue(a.expenseTaxDue);
                                   r.setAdvanceTaxBilled(a.advanceTaxBilled);
                                   r.setAdvanceTaxDue(a.advanceTaxDue);
                                 }});
  }

  // A payment with its statement number, progress fees and payment allocation records.
  long payment(long clientRecord, const Payment& p, char status = 'P') {
    return ledger(clientRecord, {.type = p.type,
                                 .date = p.date,
                                 .status = status,
                                 .subtype = std::string(1, p.subtype) + " ",
                                 .amount = p.amount,
                                 .unapplied = p.unapplied,
                                 .more = [&](LedgerRecord& r) {
                                   r.setStatementNumber(p.statement);
                                   r.setApplyToStatement(p.applyTo);
                                   r.setProgressFeesApplied(p.progressFees);
                                   std::vector<PaymentAllocationRecord> allocations;
                                   for (const auto& [code, amount] : p.allocations) {
                                     PaymentAllocationRecord a;
                                     a.setAllocationCode(code);
                                     a.setAllocatedAmount(amount);
                                     allocations.push_back(a);
                                   }
                                   appendPaymentAllocations(files, r, allocations);
                                 }});
  }

  // A receipt allocation record; returns its record number in "qzpymt.dta".
  long receipt(long clientRecord, const std::string& code, long long processed) {
    ClientRecord c = files.readClient(clientRecord);
    ReceiptAllocationRecord r;
    r.setClientNumber(c.clientNumber());
    r.setAllocationCode(code);
    r.setTdAmount(processed + 12345);
    r.setProcessedPayments(processed);
    r.setTdPaid(processed);
    return appendReceiptAllocation(files, clientRecord, c, r) + pymt::kPointerBias;
  }

  // Record n of a data file as it is on disk.
  std::vector<unsigned char> onDisk(FileId id, long n) const {
    const std::vector<unsigned char> all = korva::testing::fileBytes(path(id));
    const std::size_t len = fileInfo(id).recordLength;
    const std::size_t at = static_cast<std::size_t>(n - 1) * len;
    if (all.size() < at + len) return {};
    return {all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + len)};
  }
};

// The record `before` with the bytes at the given offsets replaced.
inline std::vector<unsigned char> patched(
    std::vector<unsigned char> before,
    std::initializer_list<std::pair<std::size_t, std::vector<int>>> changes) {
  for (const auto& [offset, bytes] : changes)
    for (std::size_t i = 0; i < bytes.size(); ++i)
      before[offset + i] = static_cast<unsigned char>(bytes[i]);
  return before;
}

using korva::testing::Line;

// The heading line of a block of the verification list and its rule, laid out by hand.
inline std::string blockTitles() {
  return Line()
      .at(6, "CLIENT #")
      .at(16, "REF #")
      .at(23, "TYPE")
      .at(34, "DATE")
      .at(42, "STMT #")
      .at(50, "APPLY TO STMT #")
      .at(67, "TOTAL APPLIED")
      .str();
}
inline std::string blockRule() {
  return Line()
      .at(6, "--------")
      .at(16, "-----")
      .at(23, "----")
      .at(34, "----")
      .at(42, "------")
      .at(50, "---------------")
      .at(67, "-------------")
      .str();
}
// Both lines, each after `margin` (the left margin of a printed list).
inline std::string blockHeading(const std::string& margin = "") {
  return margin + blockTitles() + margin + blockRule();
}

// The line of a payment of client 100.00 in a block: its reference right-aligned in 5
// at 16, type word at 23, date at 32, statement and apply-to numbers right-aligned in
// 4 at 43 and 55, the total applied right-aligned in 11 at 69.
inline std::string paymentLine(const std::string& reference, const std::string& type,
                               const std::string& date, const std::string& statement,
                               const std::string& applyTo, const std::string& applied) {
  return Line()
      .at(8, "100.00")
      .at(16, padLeft(reference, 5))
      .at(23, type)
      .at(32, date)
      .at(43, padLeft(statement, 4))
      .at(55, padLeft(applyTo, 4))
      .at(69, padLeft(applied, 11))
      .str();
}

// A block's totals line: fees, expenses, advances, the three taxes, the finance
// charge and the total, each right-aligned in its column.
inline std::string totalsLine(const std::array<const char*, 8>& figures) {
  static constexpr int kEnds[8] = {15, 26, 36, 44, 52, 60, 68, 79};
  Line line;
  line.at(1, "TOT:");
  for (std::size_t i = 0; i < figures.size(); ++i)
    line.at(kEnds[i] + 1 - static_cast<int>(std::string_view(figures[i]).size()), figures[i]);
  return line.str();
}

// The rule above a block's totals.
inline std::string totalRule() {
  return Line()
      .at(6, "----------  --------- --------- ------- ------- ------- ------- ----------")
      .str();
}

// The heading of a block's bills and its rule, each after `margin`.
inline std::string billHeading(const std::string& margin = "") {
  return margin +
         Line()
             .at(1, "STMT")
             .at(12, "FEES   EXPENSES  ADVANCES FEE TAX EXP TAX ADV TAX FIN CHG")
             .at(75, "TOTAL")
             .str() +
         margin +
         Line()
             .at(1, "----")
             .at(12, "----   --------  -------- ------- ------- ------- -------")
             .at(75, "-----")
             .str();
}

}  // namespace korva::reverse::testing
