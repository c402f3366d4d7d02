// The small firm of the status report's tests, and the report texts laid out by hand
// from the column rules that more than one test expects.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "data/layouts.h"
#include "testing/firm.h"
#include "testing/report_lines.h"

namespace korva::status::testing {

using korva::testing::Line;

// The payment allocation method of a client.
inline std::function<void(ClientRecord&)> method(char m) {
  return [m](ClientRecord& c) { c.set<client::kOptPaymentAllocation>(m); };
}

// Timekeepers 1 ANNA ABEL, 2 (deleted), 3 CARLA CRUZ, 4 DORA DUNN (no clients);
// report date 03/31/24.
//   ACME  (P1 S3 O3, method 1): WIP fees 2.00 h 300.00, a progress fee 150.00, a billed
//         fee; expense 40.00 and advance 25.00. Bills 11/15/23 fees 100.00 + exp 20.00
//         and 03/15/24 fees 80.00; unposted receipt 50.00 pays the old bill's exp 20.00
//         and 30.00 of its fees: fees 70.00 (137 days) and 80.00 (16 days) are due.
//         Entries transferred away, unbilled but skipped: a fee 1.00 h 120.00, a
//         progress fee 60.00, an advance 15.00 and a receipt 30.00.
//   BETA  (P3 S1 O1, method 2): WIP fees 1.50 h 225.00. Progress bill 02/15/24 (45
//         days), billed fees 500.00, due fees 200.00 + exp 10.00; posted receipt
//         250.00 pays both, 40.00 is excess. Paid of the progress billing: 500.00 -
//         200.00 = 300.00.
//   CORE  (no primary, S1): fees 777.77 never counted.
//   DELTA (P3, method "X": taken as 1): bills 01/15/24 fees 60.00, 02/15/24 exp
//         30.00; unposted receipt 70.00 pays the fees and 10.00 of the expenses.
//   ECHO  (P2, a deleted timekeeper): fees 123.45 shown nowhere.
struct Firm : korva::testing::TestFirm {
  Firm() {
    context.todayDate = "033124";
    context.highestTimekeeper = 4;
    context.agingDays = {30, 60, 90, 0, 0};
    context.taxRates[1] = 0.06;
    timekeeper(1, "ANNA ABEL");
    timekeeper(2, "*BRUNO BECK");
    timekeeper(3, "CARLA CRUZ");
    timekeeper(4, "DORA DUNN");
    using korva::testing::CostFields;
    using korva::testing::FeeFields;
    using korva::testing::LedgerFields;

    const long acme = client({.number = 10000,
                              .name = "ACME",
                              .primary = 1,
                              .secondary = 3,
                              .originating = 3,
                              .more = method('1')});
    fee(acme, FeeFields{.hours = 200, .amount = 30000});
    fee(acme, FeeFields{.amount = 15000, .kind = '6'});
    fee(acme, FeeFields{.hours = 300, .amount = 99999, .status = 'D'});
    cost(acme, CostFields{.amount = 4000, .status = 'U', .costType = 'E'});
    cost(acme, CostFields{.amount = 2500, .status = 'U', .costType = 'A'});
    cost(acme, CostFields{.kind = '1', .date = "032024", .amount = 5000, .status = 'U'});
    fee(acme, FeeFields{.hours = 100, .amount = 12000, .status = 'P', .transferred = 'Y'});
    fee(acme, FeeFields{.amount = 6000, .status = 'P', .kind = '6', .transferred = 'Y'});
    cost(acme, CostFields{.amount = 1500, .costType = 'A', .transferred = 'Y'});
    cost(acme, CostFields{.kind = '1', .date = "032024", .amount = 3000, .transferred = 'Y'});
    ledger(acme, LedgerFields{.date = "111523", .feesDue = 10000, .expensesDue = 2000});
    ledger(acme, LedgerFields{.date = "031524", .feesDue = 8000});

    const long beta = client({.number = 20000,
                              .name = "BETA",
                              .primary = 3,
                              .secondary = 1,
                              .originating = 1,
                              .more = method('2')});
    fee(beta, FeeFields{.hours = 150, .amount = 22500});
    ledger(beta, LedgerFields{.date = "021524",
                              .feesBilled = 50000,
                              .feesDue = 20000,
                              .expensesDue = 1000,
                              .progress = 'P'});
    ledger(beta, LedgerFields{.type = 'R', .date = "032024", .amount = 25000, .unapplied = 25000});

    const long core =
        client({.number = 30000, .name = "CORE", .secondary = 1, .more = method('1')});
    fee(core, FeeFields{.hours = 100, .amount = 77777});

    const long delta =
        client({.number = 40000, .name = "DELTA", .primary = 3, .more = method('X')});
    ledger(delta, LedgerFields{.date = "011524", .feesDue = 6000});
    ledger(delta, LedgerFields{.date = "021524", .expensesDue = 3000});
    cost(delta, CostFields{.kind = '1', .date = "032024", .amount = 7000, .status = 'U'});

    const long echo = client({.number = 50000, .name = "ECHO", .primary = 2, .more = method('1')});
    fee(echo, FeeFields{.hours = 100, .amount = 12345});
    finish();
  }
};

// The line of excess payments and the balance due, its labels from column `at` (22 in
// the summary form, 44 in the detail form).
inline std::string excessLine(int at, const char* excess, const char* due) {
  return Line()
      .at(at, "EXCESS PAYMENTS:")
      .at(at + 16, padLeft(excess, 11))
      .at(at + 31, "BALANCE DUE:")
      .at(at + 43, padLeft(due, 12))
      .str();
}

// The billed WIP of progress billing and what of it is paid, after the progress WIP
// when there is one.
inline std::string billedWipLine(const char* progressWip, const char* billed, const char* paid) {
  Line l;
  if (progressWip != nullptr) l.at(1, "PROG WIP:").at(10, padLeft(progressWip, 11));
  return l.at(26, "BILLED WIP:")
      .at(37, padLeft(billed, 11))
      .at(53, "BILLED WIP PAID:")
      .at(69, padLeft(paid, 11))
      .str();
}

// The summary report of secondary timekeepers 1 to 4 with one aging boundary (45
// days), as saved to a file. Width 88: periods at 43 and 54, balance at 65, WIP + A/R
// at 77. ACME is CARLA CRUZ's as secondary; its old bill (137 days) is in the period
// over 45 days. BETA is ANNA ABEL's; DELTA has no secondary timekeeper; DORA DUNN has
// no clients and gets a block of zeros.
inline std::string secondarySummary() {
  auto total = [](int col, const char* label, const char* hours, const char* wip, const char* p1,
                  const char* p2, const char* balance, const char* all) {
    return Line()
        .at(col, label)
        .at(23, padLeft(hours, 9))
        .at(32, padLeft(wip, 11))
        .at(43, padLeft(p1, 11))
        .at(54, padLeft(p2, 11))
        .at(65, padLeft(balance, 12))
        .at(77, padLeft(all, 12))
        .str();
  };
  return Line()
             .at(1, "DATE: 03/31/24")
             .at(26, "KORVA SUMMARY ATTORNEY STATUS REPORT")
             .at(82, "PAGE: 1")
             .str() +
         Line().at(36, "BAKER & PARTNERS").str() + "\n" +
         Line()
             .at(1, "SECONDARY ")
             .at(27, "----- WIP ------")
             .at(50, "--- ACCOUNTS RECEIVABLE ---")
             .at(84, "TOTAL")
             .str() +
         Line()
             .at(1, "ATTORNEY")
             .at(27, "HOURS")
             .at(37, "AMOUNT")
             .at(50, "0-45")
             .at(62, "46+")
             .at(70, "BALANCE")
             .at(80, "WIP + A/R")
             .str() +
         Line()
             .at(1, "--------")
             .at(27, "-----")
             .at(37, "------")
             .at(50, "----")
             .at(62, "---")
             .at(70, "-------")
             .at(80, "---------")
             .str() +
         Line().at(1, "001 ANNA ABEL").str() +
         total(17, "TOTAL:", "1.50", "225.00", "0.00", "0.00", "0.00", "225.00") +
         excessLine(22, "40.00", "-40.00") + billedWipLine(nullptr, "500.00", "300.00") + "\n" +
         Line().at(1, "003 CARLA CRUZ").str() +
         total(17, "TOTAL:", "2.00", "365.00", "80.00", "70.00", "150.00", "515.00") +
         Line().at(1, "PROG WIP:").at(10, padLeft("150.00", 11)).str() + "\n" +
         Line().at(1, "004 DORA DUNN").str() +
         total(17, "TOTAL:", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00") + "\n" +
         "GRAND TOTALS:" +
         total(17, "TOTAL:", "3.50", "590.00", "80.00", "70.00", "150.00", "740.00").substr(13) +
         excessLine(22, "40.00", "110.00") + billedWipLine("150.00", "500.00", "300.00");
}

}  // namespace korva::status::testing
