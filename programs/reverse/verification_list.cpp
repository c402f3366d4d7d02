#include "verification_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/amount.h"
#include "base/dates.h"
#include "base/text.h"
#include "data/fileset.h"
#include "data/sysio.h"
#include "runtime/editor.h"
#include "runtime/report.h"

namespace korva::reverse {

namespace {

// Lines built item by item at absolute columns, as the report primitives place
// them: an item at a column the line has already passed starts a new line.
class BlockText {
 public:
  void at(int col, std::string_view text) {
    const std::size_t start = static_cast<std::size_t>(std::max(col, 1) - 1);
    if (line_.size() > start) endLine();
    line_.append(start - line_.size(), ' ');
    line_.append(text);
  }
  void amount(long long units, AmountFormat format, int col) {
    const AmountPlacement p = placeAmount(units, format, col);
    if (p.ownLine) endLine();
    at(p.column, p.text);
  }
  void endLine() {
    out_ += line_;
    out_ += '\n';
    line_.clear();
  }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
  std::string line_;
};

std::string shownDate(const std::string& mmddyy) {
  return mmddyy.substr(0, 2) + "/" + mmddyy.substr(2, 2) + "/" + mmddyy.substr(4, 2);
}

// The category amounts of a bill line, from left to right.
struct ListColumn {
  Category category;
  int column;
  int width;
};
constexpr std::array<ListColumn, kCategoryCount> kListColumns{{
    {kFees, 5, 11},
    {kExpenses, 17, 10},
    {kAdvances, 27, 10},
    {kFeeTax, 37, 8},
    {kExpenseTax, 45, 8},
    {kAdvanceTax, 53, 8},
    {kFinanceCharge, 61, 8},
}};

[[noreturn]] void fail(int err, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, false), what + ": " + std::strerror(err));
}

// Every change of the list and of its note goes through the write path's seam.
void check(int err, const std::string& what) {
  if (err != 0) fail(err, what);
}

// The status byte of a ledger entry as it is on disk now; 0 when it cannot be read.
char ledgerStatusOnDisk(const std::string& dataPath, long record) {
  const std::string path = dataFileName(dataPath, FileId::Ledger);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char status = 0;
  const off_t at = static_cast<off_t>(record - 1) * static_cast<off_t>(ledger::kLength) +
                   static_cast<off_t>(ledger::kLedgerStatus);
  if (::pread(fd, &status, 1, at) != 1) status = 0;
  ::close(fd);
  return status;
}

}  // namespace

std::string formatBlock(const ReversalOutcome& o, const MenuContext& context) {
  BlockText b;
  const std::string label = context.clientLabel + " #";
  const int labelColumn = 14 - static_cast<int>(label.size());
  // The heading, and under each of its words a rule as long.
  const std::pair<int, std::string> heading[] = {
      {labelColumn, label}, {16, "REF #"},           {23, "TYPE"},         {34, "DATE"},
      {42, "STMT #"},       {50, "APPLY TO STMT #"}, {67, "TOTAL APPLIED"}};
  for (const auto& [col, text] : heading) b.at(col, text);
  b.endLine();
  for (const auto& [col, text] : heading) b.at(col, std::string(text.size(), '-'));
  b.endLine();

  b.amount(o.clientNumber, {13, context.clientNumberDecimals()}, 1);
  b.at(16, padLeft(std::to_string(o.reference), 5));
  b.at(23, o.typeWord);
  b.at(32, shownDate(o.date));
  b.at(43, o.statement);
  b.at(55, o.applyTo);
  b.amount(o.applied, {11, 2}, 69);
  b.endLine();
  b.endLine();

  if (!o.bills.empty()) {
    b.at(1, "STMT");
    b.at(12, "FEES   EXPENSES  ADVANCES FEE TAX EXP TAX ADV TAX FIN CHG");
    b.at(75, "TOTAL");
    b.endLine();
    b.at(1, "----");
    b.at(12, "----   --------  -------- ------- ------- ------- -------");
    b.at(75, "-----");
    b.endLine();
  }
  std::array<long long, kCategoryCount> sums{};
  long long total = 0;
  for (const BillGiveBack& bill : o.bills) {
    b.at(1, bill.statement);
    for (const ListColumn& c : kListColumns) {
      const long long a = bill.amounts[c.category];
      if (a > 0) b.amount(a, {c.width, 2}, c.column);
      if (c.category == kFees && bill.progress) b.at(16, "P");
      sums[c.category] += a;
    }
    b.amount(bill.total, {11, 2}, 69);
    b.endLine();
    total += bill.total;
  }
  if (o.bills.size() > 1) {
    b.at(6, "----------  --------- --------- ------- ------- ------- ------- ----------");
    b.endLine();
    b.at(1, "TOT:");
    for (const ListColumn& c : kListColumns) b.amount(sums[c.category], {c.width, 2}, c.column);
    b.amount(total, {11, 2}, 69);
    b.endLine();
  }
  for (const std::string& w : o.warnings) {
    b.at(1, w);
    b.endLine();
  }
  b.endLine();
  b.endLine();
  return b.text();
}

VerificationList::VerificationList(const MenuContext& context, ErrorTrap* trap)
    : dataPath_(context.dataPath),
      path_(workFileName(context.dataPath, context.stationSuffix(), WorkFileId::ReverseList)),
      trap_(trap) {
  notePath_ = path_.substr(0, path_.size() - 4) + ".pnd";
  withRetry(trap_, [&] {
    fd_ = sysio::openOrCreate(path_, O_RDWR, 0666);
    if (fd_ < 0) fail(errno, "cannot open " + path_);
  });
  settle();
}

VerificationList::~VerificationList() {
  struct stat st {};
  const bool empty = fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == 0;
  if (fd_ >= 0) ::close(fd_);
  if (!offered_ && !empty) return;  // settled and offered by the next run
  // The note first: a list that outlives its note by a crash is whole.
  sysio::unlinkPath(notePath_);
  sysio::unlinkPath(path_);
}

long long VerificationList::length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail(errno, "cannot read " + path_);
  return static_cast<long long>(st.st_size);
}

void VerificationList::stage(std::string_view block, long paymentRecord) {
  const long long before = withRetry(trap_, [&] { return length(); });
  const std::string note = std::to_string(before) + " " + std::to_string(paymentRecord) + "\n";
  withRetry(trap_, [&] {
    const int fd = sysio::createFresh(notePath_, O_WRONLY, 0666);
    if (fd < 0) fail(errno, "cannot open " + notePath_);
    int err = sysio::pwriteAll(fd, note.data(), note.size(), 0);
    if (err == 0) err = sysio::fsyncFile(fd);
    ::close(fd);
    check(err, "cannot write " + notePath_);
    check(sysio::syncDirectory(sysio::directoryOf(notePath_)), "cannot write " + notePath_);
    check(sysio::pwriteAll(fd_, block.data(), block.size(), static_cast<off_t>(before)),
          "cannot write " + path_);
    check(sysio::fsyncFile(fd_), "cannot write " + path_);
  });
  pendingLength_ = before;
}

void VerificationList::resolve(bool keep) {
  if (pendingLength_ < 0) return;
  if (!keep) cutTo(pendingLength_);
  pendingLength_ = -1;
  removeNote();
}

void VerificationList::cutTo(long long length) {
  withRetry(trap_, [&] {
    check(sysio::truncateFile(fd_, static_cast<off_t>(length)), "cannot write " + path_);
    check(sysio::fsyncFile(fd_), "cannot write " + path_);
  });
}

void VerificationList::removeNote() {
  withRetry(trap_, [&] {
    const int err = sysio::unlinkPath(notePath_);
    if (err != ENOENT) check(err, "cannot remove " + notePath_);
  });
}

void VerificationList::settle() {
  std::ifstream in(notePath_);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  long long length = -1;
  long record = 0;
  // A note cut short by a crash was written before its block: nothing to cut off.
  if (!text.empty() && text.back() == '\n') {
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos) {
      try {
        length = std::stoll(text.substr(0, blank));
        record = std::stol(text.substr(blank + 1));
      } catch (const std::exception&) {
        length = -1;
      }
    }
  }
  if (length >= 0 && record > 0 && ledgerStatusOnDisk(dataPath_, record) != 'D') cutTo(length);
  removeNote();
}

namespace {

bool newListPage(Frame& frame, ReportOutput& out) {
  if (!out.beginPage(79)) return false;
  if (out.headings != "Y") return true;
  out.printAt("KORVA REVERSE PAYMENT VERIFICATION LIST:   " + out.reportDate, 1);
  const std::string page = "PAGE:" + numericForm(out.pageCount);
  out.printAt(page, 79 - static_cast<int>(page.size()) + 1);
  out.endLine();
  if (frame.context().terminalCount > 1) {
    out.printAt("TERMINAL #: " + frame.context().stationSuffix(), 53);
    out.endLine();
  }
  out.endLine();
  return true;
}

}  // namespace

namespace {

// Columns `from` to `to` (from 1) of a stored line, without the blanks around them.
std::string_view columns(std::string_view line, std::size_t from, std::size_t to) {
  if (line.size() < from) return {};
  std::string_view part = line.substr(from - 1, to - from + 1);
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  return part;
}

// A figure of a stored line in hundredths ("-12.50" is -1250); 0 for a blank field.
long long hundredthsOf(std::string_view figure) {
  long long v = 0;
  bool negative = false;
  for (char c : figure) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

}  // namespace

void writeListCsv(ReportOutput& out, const MenuContext& context, const std::string& list) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find('\n', at), list.size());
    lines.push_back(std::string_view(list).substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> leading{
      "KIND",   context.clientLabel + " #", "REF #",      "TYPE", "DATE",
      "STMT #", "APPLY TO STMT #",          "STATEMENTS", "NOTES"};
  std::vector<std::string> figures{"TOTAL APPLIED", "FEES",    "EXPENSES", "ADVANCES", "FEE TAX",
                                   "EXP TAX",       "ADV TAX", "FIN CHG",  "TOTAL"};
  out.csvHeader(leading, figures);
  const auto isHeading = [](std::string_view l) { return columns(l, 16, 20) == "REF #"; };
  const std::size_t figure = leading.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!isHeading(lines[i]) || i + 2 >= lines.size()) continue;
    const std::string_view pay = lines[i + 2];
    out.csvRow();
    out.csvText(0, "reversal");
    out.csvText(1, columns(pay, 1, 13));
    out.csvText(2, columns(pay, 16, 20));
    out.csvText(3, columns(pay, 23, 31));
    const std::string_view shown = columns(pay, 32, 39);  // MM/DD/YY
    if (shown.size() == 8)
      out.csvText(4, splitDate(std::string(shown.substr(0, 2)) + std::string(shown.substr(3, 2)) +
                               std::string(shown.substr(6, 2)))
                         .iso());
    out.csvText(5, columns(pay, 43, 54));
    out.csvText(6, columns(pay, 55, 68));
    out.csvText(figure, columns(pay, 69, 79));
    std::array<long long, kCategoryCount> sums{};
    long long total = 0;
    std::string statements, notes;
    std::size_t j = i + 3;
    bool bills = false;  // between the bill heading and the rule or the first other line
    for (; j < lines.size() && !isHeading(lines[j]); ++j) {
      const std::string_view l = lines[j];
      if (l.empty()) continue;
      if (l.starts_with("STMT") && !bills) {
        bills = true;
        ++j;  // its rule
        continue;
      }
      if (bills && !l.starts_with("TOT:") && !l.starts_with("     -")) {
        std::string statement(columns(l, 1, 4));
        if (columns(l, 16, 16) == "P") statement += "P";
        statements += (statements.empty() ? "" : " ") + statement;
        for (std::size_t k = 0; k < kListColumns.size(); ++k) {
          const ListColumn& c = kListColumns[k];
          const auto from = static_cast<std::size_t>(c.column);
          sums[k] += hundredthsOf(columns(l, from, from + static_cast<std::size_t>(c.width) - 1));
        }
        total += hundredthsOf(columns(l, 69, 79));
        continue;
      }
      bills = false;
      if (l.starts_with("TOT:") || l.starts_with("     -")) continue;
      notes += (notes.empty() ? "" : " ") + std::string(columns(l, 1, l.size()));
    }
    out.csvText(7, statements);
    out.csvText(8, notes);
    for (std::size_t k = 0; k < kListColumns.size(); ++k)
      out.csvText(figure + 1 + k, amountFigure(sums[k], 2));
    out.csvText(figure + 1 + kListColumns.size(), amountFigure(total, 2));
    i = j - 1;
  }
  out.csvRow();
}

void offerVerificationList(Frame& frame, VerificationList& list) {
  std::ifstream in(list.path(), std::ios::binary);
  if (!in || in.peek() == std::ifstream::traits_type::eof()) return;

  frame.clearScreen();
  drawTitleBox(frame, "< REVERSE PAYMENT VERIFICATION LIST >", 100);
  frame.writeHighlightAt(1000, "NOTE: ");
  frame.writeAt(1006, "A verification list of reversed payments can be printed if desired.");
  frame.writeAt(1106, "However, the verification list is a temporary file and will be");
  frame.writeAt(1206, "deleted if it is not printed at this time.");

  ReportOutput out(frame);
  out.destination = "P";
  for (;;) {
    if (out.askDestination(400, true, false) == Flow::Escape) {
      list.offered();
      return;
    }
    std::string answer = "Y";
    if (askLetter(frame, 600, "OK? (Y/N):", 0, answer, "YN", false, 611) == Flow::Back) continue;
    if (answer == "Y") break;
  }
  if (out.displayed()) frame.locateCode(1400);
  out.lineByLine = true;
  out.open();
  if (out.csv()) {
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeListCsv(out, frame.context(), stored);
    in.clear();
    in.seekg(0);
  }
  const int pageLength = out.onPaper() ? 54 : 20;
  bool first = true;
  bool interrupted = false;
  int empties = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) {
      ++empties;
      continue;
    }
    for (; empties > 0; --empties) out.endLine();
    if (first || out.lineCount > pageLength) {
      first = false;
      if (!newListPage(frame, out)) {
        interrupted = true;
        break;
      }
    }
    frame.pollEscape();
    if (frame.escape) {
      interrupted = true;
      break;
    }
    out.printAt(line, 1);
    out.endLine();
  }
  if (out.pageCount > 0 && out.onPaper() && out.headings == "Y") out.sendRaw("\f");
  out.close();  // whole before the key wait, which may never be answered
  list.offered();
  if (!interrupted) {
    if (out.destination != "P" && out.displayed()) {
      frame.newLine();
      frame.setHighlight();
      frame.write("DEPRESS ANY KEY TO CONTINUE");
      frame.setNormal();
    }
    frame.waitAnyKey();
  }
}

}  // namespace korva::reverse
