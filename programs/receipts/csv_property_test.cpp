// The cash receipts report of a generated firm saved as CSV and as text from the same
// answers, in timekeeper sections with subtotals: the CSV reads as RFC 4180, every row
// has the header's fields, every subtotal and total is the sum of its client rows, and
// the totals are those of the text report.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "base/money.h"
#include "generator.h"
#include "receipts.h"
#include "testing/csv.h"
#include "testing/files.h"
#include "testing/headless.h"

namespace korva::receipts {
namespace {

// A plain decimal of the CSV in hundredths.
long long hundredths(const std::string& figure) {
  const std::size_t point = figure.find('.');
  EXPECT_NE(point, std::string::npos) << figure;
  EXPECT_EQ(figure.size() - point, 3u) << figure;
  const bool negative = figure.starts_with('-');
  const long long whole = std::stoll(figure.substr(negative ? 1 : 0, point - (negative ? 1 : 0)));
  const long long cents = std::stoll(figure.substr(point + 1));
  return (negative ? -1 : 1) * (whole * 100 + cents);
}

std::string script(const std::string& file) {
  return "S<Enter>" + file +
         "<Enter>N<Enter><Enter><Enter>"        // no form feed, display, headings; report date
         "N<Enter>Y<Enter>N<Enter>"             // details, subtotals by client, not only them
         "<Enter><Enter><Enter><Enter><Enter>"  // no dates; primary; all timekeepers
         "Y<Enter>"                             // timekeeper order
         "<Enter><Enter><Enter><Enter>"         // numeric, all clients, all frequencies
         "N<Enter>Y<Enter>"                     // 80 columns, OK
         "<Enter>N<Enter>";                     // key wait, no other report
}

TEST(CashReceiptsCsv, GeneratedFirmAddsUpAndMatchesTheTextReport) {
  testing::TempDir dir;
  mkdata::Options o;
  o.dir = dir.dataPath();
  o.clients = 400;
  o.seed = 5;
  const mkdata::FirmShape shape = mkdata::generateFirm(o);
  const MenuContext ctx = mkdata::firmContext(o, shape, dir.dataPath());
  for (const char* name : {"OUT.TXT", "OUT.CSV"}) {
    const auto r = testing::runScript(ctx, script(std::string(name) + "<Enter>"), vxrecwud);
    ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  }
  std::string error;
  const auto table = testing::parseCsv(testing::readFile(dir.dataPath() + "OUT.CSV"), &error);
  ASSERT_TRUE(table) << error;
  ASSERT_GE(table->size(), 2u);
  const std::vector<std::string>& header = table->front();
  ASSERT_EQ(header.size(), 9u);
  EXPECT_EQ(header[1], "KIND");
  EXPECT_EQ(header[8], "TOTAL");

  // Per section the sums of its client rows, and of the rows of the current group.
  constexpr std::size_t kFirst = 4;  // the first figure field
  std::vector<long long> section(5), group(5);
  std::string groupNumber;
  std::vector<std::vector<std::string>> totals;
  long clients = 0;
  for (std::size_t i = 1; i < table->size(); ++i) {
    const std::vector<std::string>& row = (*table)[i];
    ASSERT_EQ(row.size(), header.size()) << "row " << i;
    const std::string& kind = row[1];
    std::vector<long long> figures;
    for (std::size_t f = kFirst; f < row.size(); ++f) figures.push_back(hundredths(row[f]));
    if (kind == "client") {
      ++clients;
      const std::string number = row[2].substr(0, row[2].find('.'));
      if (number != groupNumber) std::fill(group.begin(), group.end(), 0);
      groupNumber = number;
      for (std::size_t f = 0; f < figures.size(); ++f) {
        group[f] += figures[f];
        section[f] += figures[f];
      }
      EXPECT_EQ(figures[0] + figures[1] + figures[2] + figures[3], figures[4]) << "row " << i;
    } else if (kind == "subtotal") {
      EXPECT_EQ(row[2], groupNumber) << "row " << i;
      EXPECT_EQ(figures, group) << "row " << i;
    } else {
      ASSERT_EQ(kind, "total") << "row " << i;
      EXPECT_EQ(figures, section) << "row " << i;
      std::fill(section.begin(), section.end(), 0);
      std::fill(group.begin(), group.end(), 0);
      groupNumber.clear();
      totals.emplace_back(row.begin() + kFirst, row.end());
    }
  }
  EXPECT_GT(clients, 50);

  // The text report's "TOTAL PAYMENTS:" lines, section by section.
  std::vector<std::vector<std::string>> textTotals;
  std::istringstream text(testing::readFile(dir.dataPath() + "OUT.TXT"));
  for (std::string line; std::getline(text, line);) {
    if (!line.starts_with("TOTAL PAYMENTS:")) continue;
    std::istringstream words(line.substr(15));
    std::vector<std::string> figures;
    for (std::string w; words >> w;) figures.push_back(w);
    // A figure too wide for its field goes on a line of its own.
    for (std::string more; figures.size() < 5 && std::getline(text, more);) {
      std::istringstream next(more);
      for (std::string w; next >> w;) figures.push_back(w);
    }
    textTotals.push_back(figures);
  }
  EXPECT_GT(textTotals.size(), 1u);
  EXPECT_EQ(totals, textTotals);
}

}  // namespace
}  // namespace korva::receipts
