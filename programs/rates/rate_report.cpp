// The client rate report: the clients of a number range that have special rates,
// each with its name and its timekeepers and rates, four to a line.
#include <cmath>

#include "base/text.h"
#include "data/fileset.h"
#include "data/operations.h"
#include "rates.h"
#include "report/report_job.h"
#include "runtime/editor.h"

namespace korva::rates {

namespace {

// The fourth rate group starts at column 62 and its initials at column 75, so a full line stays
// inside this width.
constexpr int kWidth = 79;

// Lives for the whole job, so a second report offers the answers of the first as its defaults.
// Both client numbers are whole numbers with implied decimals: 12300 is 123.00 when the format has
// two.
struct RateReportState {
  explicit RateReportState(Frame& frame) : report(frame) {
    const FieldFormat f = splitFormat(frame.context().clientNumberFormat);
    // The decimal point takes a place in the width but holds no digit. A width of 12 with 2
    // decimals leaves 11 digits, so the default ending is 99999999999, the highest number the
    // field can show.
    const int digits = f.width - f.decimals - (f.decimals > 0 ? 1 : 0) + f.decimals;
    ending = static_cast<long long>(std::pow(10.0, std::max(digits, 0))) - 1;
  }
  ReportState report;
  long long beginning = 0;
  long long ending = 0;
};

// A client number field at `pos`: D type in the client-number format.
Flow askClientNumber(Frame& frame, int pos, long long& value) {
  Field f;
  f.fieldPos = pos;
  f.fieldType = "D";
  f.fieldFormat = frame.context().clientNumberFormat;
  f.fieldValue = std::to_string(value);  // implied decimals
  editField(frame, f);
  // Backing up leaves `value` as it was, so the earlier answer is offered again.
  if (f.backUp) return Flow::Back;
  value = f.fieldNumber;
  return Flow::Next;
}

// The questions; false for the menu.
bool askQuestions(Frame& frame, RateReportState& st) {
  const MenuContext& ctx = frame.context();
  const std::string& label = ctx.clientLabel;
  enum Step { Destination, Date, Beginning, Ending, Ok } step = Destination;
  for (;;) {
    switch (step) {
      case Destination: {
        frame.clearScreen();
        drawTitleBox(frame, "< CLIENT RATE REPORT >");
        if (st.report.output.askDestination(400, true, false) == Flow::Escape) return false;
        step = Date;
        break;
      }
      case Date:
        step = askReportDate(frame, st.report, 600) == Flow::Back ? Destination : Beginning;
        break;
      case Beginning: {
        frame.setNormal();
        frame.writeAt(800, "BEGINNING " + label + ":");
        const long long before = st.beginning;
        // The field starts one blank after the colon: 800 + 10 for "BEGINNING " + the label + 2,
        // so 818 for a label of six letters.
        if (askClientNumber(frame, 812 + static_cast<int>(label.size()), st.beginning) ==
            Flow::Back) {
          step = Date;
          break;
        }
        // A new beginning becomes the default ending, so Enter at the next question selects that
        // one client. An unchanged beginning keeps the ending given earlier.
        if (st.beginning != before) st.ending = st.beginning;
        step = Ending;
        break;
      }
      case Ending: {
        frame.setNormal();
        frame.writeAt(840, "ENDING " + label + ":");
        // Held in a local until it passes the range check. With a beginning of 123.00, an ending
        // of 100.00 is dropped and the field shows the stored ending again.
        long long ending = st.ending;
        if (askClientNumber(frame, 849 + static_cast<int>(label.size()), ending) == Flow::Back) {
          step = Beginning;
          break;
        }
        if (ending < st.beginning) break;  // asked again
        st.ending = ending;
        step = Ok;
        break;
      }
      case Ok: {
        std::string answer;
        const Flow f = askLetter(frame, 1200, "OK? (Y/N):", 0, answer, "YN", true);
        if (f == Flow::Escape) return false;
        if (f == Flow::Back) {
          step = Ending;
        } else if (answer == "N") {
          step = Destination;
        } else {
          return true;
        }
        break;
      }
    }
  }
}

class RateListing {
 public:
  RateListing(Frame& frame, RateReportState& st, FileSet& files)
      : frame_(frame),
        st_(st),
        out_(st.report.output),
        files_(files),
        pageLength_(out_.onPaper() ? 58 : 23),
        decimals_(splitFormat(frame.context().clientNumberFormat).decimals) {}

  // The CSV header row (nothing for a text report): one row per rate, with its client,
  // its timekeeper and the timekeeper's initials, and the rate.
  void csvHeader() {
    const MenuContext& ctx = frame_.context();
    out_.csvHeader({"KIND", ctx.clientLabel, "NAME", ctx.timekeeperLabel, "INITIALS"}, {"RATE"});
  }

  // False when the listing was abandoned.
  bool run() {
    RecordFile& rates = files_.file(FileId::ClientRate);
    // A file without records has no header to read; a count of 0 then keeps the loop from running.
    const long sorted =
        rates.recordCount() == 0 ? 0 : ClientRateRecord(rates.read(1)).sortedRateCount();
    // Starting past the page length makes the first client listed open page 1. A range without
    // clients prints no heading.
    out_.lineCount = pageLength_ + 1;
    const long from = firstSortedEntryFrom(rates, sorted, st_.beginning);
    ClientRateRecord r;
    for (long e = from; e <= sorted; ++e) {
      // Entry e is record e + 1 because the header is record 1. Records appended after the sorted
      // part are not listed.
      rates.readInto(e + 1, r);
      const double number = r.rateClientNumber();
      if (number > static_cast<double>(st_.ending)) break;  // the sorted part ascends
      if (noRates(r) || number < static_cast<double>(st_.beginning)) continue;
      // A client line that would be the last line of its page starts the next page,
      // so its rate lines always follow it; they may run past the page length.
      if (out_.needsNewPage(2, pageLength_) && !heading()) return false;
      frame_.pollEscape();
      if (frame_.escape) return false;
      if (out_.destination == "P") frame_.writeHighlightAt(1830, "...READY TO PRINT...  ");
      clientLine(r);
      rateLines(r);
      out_.endLine();
    }
    return true;
  }

 private:
  // False when the page could not be started, which makes run() abandon the listing.
  bool heading() {
    if (!out_.startPage("KORVA " + frame_.context().clientLabel + " RATE REPORT", kWidth))
      return false;
    if (out_.headings == "N") return true;
    out_.endLine();
    // A label longer than 10 characters is cut to fit the 15 columns.
    const std::string text = ("RATE/" + frame_.context().timekeeperLabel).substr(0, 15);
    // The step of 18 columns must match the one in rateLines. "RATE/ATTORNEY" has 13 characters,
    // so it is padded by 2 and ends at column 23, above the end of the initials.
    for (int col : {9, 27, 45, 63}) out_.printAt(padLeft(text, 15), col);
    out_.endLine();
    for (int col : {9, 27, 45, 63}) out_.printAt(padLeft(std::string(text.size(), '-'), 15), col);
    out_.endLine();
    return true;
  }

  void clientLine(const ClientRateRecord& r) {
    const auto number = static_cast<long long>(r.rateClientNumber());
    csvNumber_ = clientNumberText(number, decimals_);
    out_.printAt(csvNumber_, 1);
    std::string name = "*** NOT FOUND ***";
    const long found = positionByNumber(files_, number);
    if (found != 0) {
      const ClientRecord c = files_.readClient(found);
      if (c.clientNumber() == number) name = c.clientName();
    }
    csvName_ = rtrim(name);
    out_.printAt(csvName_, 15);
    out_.endLine();
  }

  void rateLines(const ClientRateRecord& r) {
    for (int group = 0; group < 6; ++group) {
      bool any = false;
      for (int k = 1; k <= 4; ++k) any = any || !r.slotEmpty(group * 4 + k);
      if (!any) continue;
      for (int k = 1; k <= 4; ++k) {
        const int slot = group * 4 + k;
        if (r.slotEmpty(slot)) continue;
        const int c = 8 + 18 * (k - 1);
        const std::string tk = r.slotTimekeeper(slot);
        const std::string initials =
            timekeeperOrBlank(files_, static_cast<int>(basicVal(tk))).initials;
        if (out_.csv()) {
          out_.csvRow();
          for (std::size_t i = 0;
               const std::string_view text :
               {std::string_view("rate"), std::string_view(csvNumber_), std::string_view(csvName_),
                std::string_view(tk), std::string_view(initials)})
            out_.csvText(i++, text);
        }
        out_.printUnits(r.slotRate(slot), AmountFormat{8, 2}, c, 0);
        out_.printAt(tk, c + 9);
        out_.printAt(initials, c + 13);
      }
      out_.endLine();
    }
  }

  Frame& frame_;
  RateReportState& st_;
  ReportOutput& out_;
  FileSet& files_;
  const int pageLength_;
  const int decimals_;
  std::string csvNumber_;  // the client's number as shown and its name, for its rate rows
  std::string csvName_;
};

}  // namespace

void rateReport(Frame& frame) {
  RateReportState st(frame);
  for (;;) {
    if (!askQuestions(frame, st)) frame.returnToMenu();
    frame.writeAt(1800, blanks(80));
    frame.writeHighlightAt(1830, "...SEARCHING FILE...");
    bool finished = false;
    {
      FileSet files =
          openFileSet(frame.context().dataPath,
                      {FileId::ClientRate, FileId::ClientKey, FileId::Client, FileId::Timekeeper},
                      Access::ReadOnly, &frame);
      ReportOutput& out = st.report.output;
      out.open();
      RateListing listing(frame, st, files);
      listing.csvHeader();
      finished = listing.run();
      if (out.pageCount > 0 && out.onPaper() && out.headings == "Y") out.endSection();
      out.close();
    }
    endOfReport(frame, st.report.output, !finished, "PRINT ANOTHER LIST? (Y/N):", 1827);
  }
}

}  // namespace korva::rates
