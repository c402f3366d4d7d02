// VXSELPAS: functionNumber 2 keeps the password file (passwords.cpp); any other value
// sets the billing statement options of one client or a range of clients
// (statement_options.cpp), with the optional list of the clients changed
// (change_list.cpp).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/fileset.h"
#include "data/layouts.h"
#include "data/statement_options.h"
#include "runtime/context.h"
#include "runtime/frame.h"
#include "runtime/report.h"

namespace korva::options {

inline constexpr std::size_t kOptionCount = kStatementOptionCount;
// The option rows (0-based) the checks and the applying single out (kProgressBilling
// ...) and the letters of each row.
using namespace statement_option;

using OptionValues = std::array<std::string, kOptionCount>;

enum class Mode { Single, Range };

// What the options form checks an entry against.
struct CheckContext {
  Mode mode = Mode::Single;
  const MenuContext* context = nullptr;
  // Single mode: the chosen client's stored progress billing and update mark.
  std::string storedProgressBilling;
  std::string updateMark;
};

// Checks the entry of option row `row` (already in capitals) against the form's other
// values: the message of a refusal, or nothing. `value` is turned into its stored form
// (the finance charge without leading zeros, padded to the field's width).
std::optional<std::string> checkOption(std::size_t row, std::string& value,
                                       const OptionValues& form, const CheckContext& check);

// The 12-character text beside a sales tax code: blanks, "(nontaxable)" or the rate.
std::string taxRateText(const MenuContext& context, std::string_view code);

// The 16 lines of the format code legend, the timekeeper label in lower case.
std::array<std::string, 16> formatCodeLegend(const std::string& timekeeperLabel);

// The clients a range changes: the range form's answers.
struct RangeSelection {
  long long beginning = 0;
  long long ending = 0;
  int frequencySelection = 3;  // 1 specific, 2 all but specific, 3 all
  char specificFrequency = 'N';
};

// Whether the range selects a client.
bool rangeSelects(const RangeSelection& range, const ClientRecord& client);
// The options of the form stored into a client of a range: blanks leave an option as
// it is, progress billing only under the update mark, an inactive client keeps its
// billing frequency unless the range selected it by that frequency.
void applyRangeOptions(const RangeSelection& range, const OptionValues& form, ClientRecord& client);
// Paragraph format "T" turns print date on fees to "N" before the options are applied.
void settleFeeDates(OptionValues& form);

// The start of a printed page: a form feed when a page was printed before, the print
// codes when there are any, `topMargin` empty lines; the line count starts again.
void beginPaperPage(ReportOutput& out, bool& pagePrinted, const std::string& codes, int topMargin);
// Opens `out` on the menu context's printer when it is not open yet.
void openPrinter(ReportOutput& out);

// The list of changes: to the printer, for the whole run of the program.
class ChangeList {
 public:
  explicit ChangeList(Frame& frame);
  ~ChangeList();
  ChangeList(const ChangeList&) = delete;
  ChangeList& operator=(const ChangeList&) = delete;

  bool wide = false;  // the 132-column layout
  // Whether a line was printed in this run (the 132-column question is asked before).
  bool started() const { return started_; }
  // Prints the legend page once per run, before the first line of a range list.
  void legendPage();
  // One client's line, with a page heading when one is due.
  void line(const ClientRecord& client, Mode mode);
  // After the last page: a form feed and the normal print codes, the printer closed.
  void finish();

 private:
  void heading();
  Frame& frame_;
  ReportOutput out_;
  bool started_ = false;
  bool legend_ = false;
  bool headingDue_ = false;
  bool pagePrinted_ = false;
  int page_ = 0;
};

// The options of the form written into the client records of the range, in one
// transaction: the records changed, in record order (every selected client is
// listed, changed or not). Shows its progress at 314, 339 and 357.
std::vector<long> updateRange(Frame& frame, FileSet& files, const RangeSelection& range,
                              const OptionValues& form);

void statementOptions(Frame& frame);
void passwordSecurity(Frame& frame);
void vxselpas(Frame& frame);

}  // namespace korva::options
