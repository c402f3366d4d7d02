// The aged work-in-process report: per client its unbilled fees, expenses and
// advances up to the cut-off date, aged into six periods, with unposted payments and
// credits and, for progress-billed clients, the fees billed on progress bills; per
// timekeeper or per working timekeeper, with subtotals per client number and totals.
// The section engine chooses the clients and runs the sections; this file adds up a
// client's figures and lays out its lines.
#include "agedwip.h"
#include "base/text.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "report/csv_rows.h"
#include "report/sections.h"
#include "wip_amounts.h"

namespace korva::agedwip {

namespace {

constexpr const char* kTitle = "KORVA AGED WORK-IN-PROCESS REPORT";
constexpr int kWidth = 79;
// Every figure of the report: ten wide with two decimals.
constexpr AmountFormat kAmount{10, 2};

class AgedWipReport : public ReportBase {
 public:
  using Figures = WipFigures;

  // The CSV header row (nothing for a text report): the aged lines' periods and totals,
  // the payments and credits, and the progress billing figures.
  void csvHeader() const {
    std::vector<std::string> names;
    for (const char* line : kAgedLines) {
      for (const PeriodHeading& h : kPeriodHeadings)
        names.push_back(std::string(line) + " " + h.text);
      names.push_back(std::string(line) + " TOTAL");
    }
    for (const char* name :
         {"PYMTS", "FEE CREDS", "EXP CREDS", "ADV CREDS", "FEE WIP", "BILLED WIP", "DIFF IN WIP"})
      names.push_back(name);
    csvLeads_.header(out_, names);
  }
  static constexpr std::array kPrintedClientFields{
      client::kReDescription, client::kOptBillingFrequency, client::kOptProgressBilling};

  AgedWipReport(Frame& frame, WipState& state, FileSet& files)
      : ReportBase(frame, state, files, 23),
        state_(state),
        fees_(state.feesIncluded()),
        costs_(state.costsIncluded()),
        expenses_(costs_ && state.costTypes != "A"),
        advances_(costs_ && state.costTypes != "E"),
        working_(a_.timekeeperKind == "W"),
        maker_{{},
               Ager(state.reportDate),
               state.progressChoice.size() == 1 ? state.progressChoice[0] : ' ',
               state.firstCategory,
               state.lastCategory} {
    WipFilter& f = maker_.filter;
    f.reportDate = state.reportDate;
    f.cutOff = CutOff(state.cutOffDate.key());
    f.fees = fees_;
    f.costs = costs_;
    f.costTypes = state.costTypes.empty() ? 'B' : state.costTypes[0];
    f.progressChoice = state.progressChoice.empty() ? 'N' : state.progressChoice[0];
  }

  AgedWipReport(const AgedWipReport& other, ReportOutput& out, FileSet& files)
      : ReportBase(other, out, files),
        state_(other.state_),
        fees_(other.fees_),
        costs_(other.costs_),
        expenses_(other.expenses_),
        advances_(other.advances_),
        working_(other.working_),
        maker_(other.figureMaker()) {}

  void beginSection(const SectionState& s) {
    maker_.filter.workingTimekeeper = working_ ? s.timekeeper : 0;
  }

  // The selection the shared walk does not make, then the client's figures; nothing
  // for a client that is not selected. Each copy ages with its own Ager.
  struct FigureMaker {
    WipFilter filter;
    Ager ager;
    char progressChoice;  // 'P' progress-billed clients only, 'N' the others only
    int firstCategory;
    int lastCategory;
    TimekeeperFlags* pending = nullptr;  // by working timekeeper: marked as met

    WipFigures operator()(FileSet& files, const ClientRecord& client) {
      if (client.firstFee() == 0 && client.firstCost() == 0) return {};
      const bool progress = client.optProgressBilling() == 'Y';
      if ((progressChoice == 'P' && !progress) || (progressChoice == 'N' && progress)) return {};
      const int category = client.clientCategory();
      if (category < firstCategory || category > lastCategory) return {};
      filter.ager = &ager;
      filter.pending = pending;
      return clientWip(files, client, filter);
    }
  };

  static constexpr std::array kFigureFiles{FileId::Fee, FileId::Cost, FileId::Ledger};
  FigureMaker figureMaker() const {
    FigureMaker m = maker_;
    m.pending = nullptr;
    return m;
  }

  WipFigures clientFigures(const ClientRecord& client, SectionState& s) {
    maker_.pending = &s.pending;
    return maker_(files_, client);
  }

  bool detail(const ClientRecord& client, const WipFigures& w, const SectionState& s) {
    if (!pageBreak(1, s)) return false;
    csvLeads_.clientRow(out_, s.timekeeper, s.timekeeperName, client);
    printClientStart(out_, client, decimals_);
    out_.printAt(clientField<client::kClientName>(client, 25), 15);
    out_.printAt("RE:", 41);
    out_.printAt(clientField<client::kReDescription>(client, 35), 45);
    out_.endLine();
    if (!agedLines(w, &s)) return false;
    if (!pageBreak(2, s)) return false;
    paymentsLine(w);
    if (client.optProgressBilling() == 'Y' && w.billedProgress != 0 && fees_)
      progressLine(w.fees.total + w.feeCredits, w.billedProgress,
                   w.fees.total - w.billedProgress + w.feeCredits);
    out_.endLine();
    return true;
  }

  // A subtotal or the totals need up to eight lines on their page.
  static int levelLines(Level) { return 8; }

  bool printLevel(Level level, bool, const WipFigures& w, const SectionState& s) {
    csvLevelRow(csvLeads_, out_, level, s);
    if (level == Level::Subtotal) {
      out_.printAt(padLeft(std::to_string(s.group.number), 12) + "  " + s.group.name, 1);
      out_.endLine();
    } else if (out_.headings == "Y") {
      out_.printAt("GRAND TOTALS", 1);
      out_.endLine();
    }
    agedLines(w, nullptr);
    paymentsLine(w);
    if (level == Level::Subtotal) {
      out_.endLine();
    } else if (w.billedProgress != 0 && fees_) {
      progressLine(w.progressFeeWip, w.billedProgress, w.progressFeeWip - w.billedProgress);
    }
    return true;
  }

  bool pageStart(const SectionState& s) {
    if (!out_.startPage(kTitle, kWidth)) return false;
    if (out_.headings == "N") return true;
    out_.printAt(sectionSelection(s.timekeeper, s.timekeeperName), 1);
    out_.printAt(category_, endingAt(kWidth, category_.size()));
    out_.endLine();
    out_.printAt(thru_, 1);
    out_.endLine();
    out_.endLine();
    for (const PeriodHeading& h : kPeriodHeadings) out_.printAt(h.text, h.column);
    out_.printAt("TOTAL", 75);
    out_.endLine();
    for (const PeriodHeading& h : kPeriodHeadings) out_.printAt(h.rule, h.column);
    out_.printAt("-----", 75);
    out_.endLine();
    return true;
  }

 private:
  // A new page first when the next `lines` lines of a client block would not fit.
  bool pageBreak(int lines, const SectionState& s) {
    return !out_.needsNewPage(lines, pageLength_) || pageStart(s);
  }

  // FEES:, EXPENSES: and ADVANCES: lines as the choices include them; in a client
  // block (`s` given) a page break may come before each.
  bool agedLines(const WipFigures& w, const SectionState* s) {
    const struct {
      bool shown;
      const char* label;
      const Aged& aged;
    } lines[] = {{fees_, "FEES:", w.fees},
                 {expenses_, "EXPENSES:", w.expenses},
                 {advances_, "ADVANCES:", w.advances}};
    std::size_t field = 0;  // the line's first CSV figure
    for (const auto& l : lines) {
      const std::size_t first = field;
      field += kPeriodCount + 1;
      if (!l.shown) continue;
      if (s != nullptr && !pageBreak(1, *s)) return false;
      out_.printAt(l.label, 1);
      for (std::size_t p = 0; p < kPeriodCount; ++p)
        out_.printUnits(l.aged.period[p], kAmount, 10 + 10 * static_cast<int>(p), first + p);
      out_.printUnits(l.aged.total, kAmount, 70, first + kPeriodCount);
      out_.endLine();
    }
    return true;
  }

  // Payments and credits, each only when not zero; ended only when something was written.
  void paymentsLine(const WipFigures& w) {
    const struct {
      bool shown;
      long long value;
      const char* label;
      int column;
      int amountAt;
    } items[] = {{true, w.payments, "PYMTS:", 1, 7},
                 {fees_, w.feeCredits, "FEE CREDS:", 18, 28},
                 {expenses_, w.expenseCredits, "EXP CREDS:", 39, 49},
                 {advances_, w.advanceCredits, "ADV CREDS:", 60, 70}};
    bool written = false;
    std::size_t field = kPaymentsField;
    for (const auto& i : items) {
      ++field;
      if (!i.shown || i.value == 0) continue;
      out_.printAt(i.label, i.column);
      out_.printUnits(i.value, kAmount, i.amountAt, field - 1);
      written = true;
    }
    if (written) out_.endLine();
  }

  void progressLine(long long wip, long long billed, long long difference) {
    out_.printAt("FEE WIP:", 1);
    out_.printUnits(wip, kAmount, 10, kPaymentsField + 4);
    out_.printAt("BILLED WIP:", 23);
    out_.printUnits(billed, kAmount, 35, kPaymentsField + 5);
    out_.printAt("DIFF IN WIP:", 46);
    out_.printUnits(difference, kAmount, 59, kPaymentsField + 6);
    out_.endLine();
  }

  // The CSV figures: three aged lines of periods and a total, then the payments line
  // (payments and three credits) and the progress line (three figures).
  static constexpr const char* kAgedLines[] = {"FEES", "EXPENSES", "ADVANCES"};
  static constexpr std::size_t kPeriodCount = kPeriods;
  static constexpr std::size_t kPaymentsField = 3 * (kPeriodCount + 1);

  const WipState& state_;
  // The heading texts of every page.
  const std::string category_ =
      "CATEGORY:" + numericForm(state_.firstCategory) + " TO" + numericForm(state_.lastCategory);
  const std::string thru_ = "THRU: " + state_.cutOffDate.shown();
  const CsvLeads csvLeads_{a_, frame_.context()};
  const bool fees_;
  const bool costs_;
  const bool expenses_;
  const bool advances_;
  const bool working_;
  FigureMaker maker_;
};

static_assert(SectionReport<AgedWipReport> && FiguresAheadReport<AgedWipReport> &&
              SectionCopyReport<AgedWipReport>);

}  // namespace

bool printAgedWip(Frame& frame, WipState& state) {
  frame.writeAt(1800, blanks(60));
  frame.writeHighlightAt(1830, "...SEARCHING FILE...");
  FileSet files =
      openFileSet(frame.context().dataPath,
                  {state.selection.clientOrder == "A" ? FileId::NameKey : FileId::ClientKey,
                   FileId::Client, FileId::Timekeeper, FileId::Fee, FileId::Cost, FileId::Ledger},
                  Access::ReadOnly, &frame);
  state.output.open();
  bool finished = false;
  {
    AgedWipReport report(frame, state, files);
    report.csvHeader();
    // Groups start with a client this section reports; by working timekeeper only the
    // timekeepers whose fees were met get a section.
    Sections sections(report, frame, state.output, state.selection, files,
                      {.pageLength = report.pageLength(),
                       .groupsAtReportedClients = true,
                       .everyWorkingSection = false});
    finished = sections.run();
  }
  state.output.close();
  files.closeAll();
  return finished;
}

}  // namespace korva::agedwip
