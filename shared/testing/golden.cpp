#include "testing/golden.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "data/sysio.h"
#include "runtime/context.h"

namespace korva::testing {

namespace {

namespace fs = std::filesystem;

// One line of firm.txt: its kind and fields, taken one by one so that a field left
// over is known to be misspelt.
class Entry {
 public:
  Entry(int line, std::string kind) : line_(line), kind_(std::move(kind)) {}

  const std::string& kind() const { return kind_; }
  void add(const std::string& name, std::string value) {
    // emplace keeps the first value and reports the clash, so a repeated field is refused instead
    // of silently losing one value.
    if (!fields_.emplace(name, std::move(value)).second) fail("\"" + name + "\" given twice");
  }
  // Taking a field removes it, so a second request for the same name finds nothing.
  std::optional<std::string> text(const std::string& name) {
    auto it = fields_.find(name);
    if (it == fields_.end()) return std::nullopt;
    std::string v = std::move(it->second);
    fields_.erase(it);
    return v;
  }
  void text(const std::string& name, std::string& out) {
    // An absent field leaves `out` alone, which is how the defaults of the field sets in
    // testing/firm.h stay in force.
    if (auto v = text(name)) out = *v;
  }
  template <class Int>
  void number(const std::string& name, Int& out) {
    auto v = text(name);
    if (!v) return;
    Int n{};
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    // The whole value must be digits with an optional minus: "12x" and "1.5" stop early, an empty
    // value has no digits, and a number too large for Int sets ec. `out` is written only after
    // this check.
    if (ec != std::errc() || end != v->data() + v->size() || v->empty())
      fail(name + "=" + *v + " is not a whole number");
    out = n;
  }
  void character(const std::string& name, char& out) {
    auto v = text(name);
    if (!v) return;
    // An empty value is refused too, so a blank has to be quoted: status=" " and not status=.
    if (v->size() != 1) fail(name + "=\"" + *v + "\" is not one character");
    out = (*v)[0];
  }
  template <class Int>
  Int required(const std::string& name) {
    // number() passes over an absent field quietly, so presence is checked first.
    if (fields_.find(name) == fields_.end()) fail(kind_ + " needs " + name + "=");
    Int n{};
    number(name, n);
    return n;
  }
  // Every field has been taken.
  void done() const {
    if (!fields_.empty()) fail("no field \"" + fields_.begin()->first + "\" for " + kind_);
  }
  std::map<std::string, std::string>& rest() { return fields_; }
  [[noreturn]] void fail(const std::string& what) const {
    throw CaseError("firm.txt line " + std::to_string(line_) + ": " + what);
  }

 private:
  int line_;
  std::string kind_;
  std::map<std::string, std::string> fields_;
};

// Splits a line such as: client number=10000 name="ACME TOOLS". The first word is the kind; after
// it, each round of the loop takes one name, its "=" and its value.
Entry parseLine(int number, const std::string& line) {
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  auto word = [&] {
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '=') ++i;
    return line.substr(start, i - start);
  };
  blanks();
  Entry e(number, word());
  for (blanks(); i < line.size(); blanks()) {
    const std::string name = word();
    // Catches a missing name, a name that ends the line, and a blank before the "=", since word()
    // stops at the blank.
    if (name.empty() || i >= line.size() || line[i] != '=') e.fail("expected name=value");
    ++i;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) e.fail("a quoted value of " + name + " is not closed");
        if (line[i] == '"') break;
        // A backslash makes the next character literal, so \" does not close the value. A
        // backslash that ends the line is kept, and the next round reports the unclosed quote.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') value += line[i++];
    }
    e.add(name, value);
  }
  return e;
}

long clientOf(Entry& e, const std::vector<long>& clients) {
  const long n = e.required<long>("client");
  if (n < 1 || n > static_cast<long>(clients.size()))
    e.fail("client=" + std::to_string(n) + " names no client given before it");
  // client=2 picks clients[1], the record number that firm.client() returned for the second client
  // line.
  return clients[static_cast<std::size_t>(n - 1)];
}

std::string readText(const fs::path& path) {
  std::error_code ec;
  // readFile() gives an empty string for a file it cannot open, so a missing file has to be caught
  // here.
  if (!fs::is_regular_file(path, ec)) throw CaseError(path.string() + " is missing");
  return readFile(path.string());
}

// The context file: the test firm's context with the case's changes.
std::string contextText(const MenuContext& base, const std::vector<std::string>& changes) {
  std::istringstream in(formatContext(base));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Changes are applied in order, so if two context lines set the same name, the later one wins.
  // The match includes " = ", which keeps a name from matching a longer one that begins with it.
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find(' '));
    bool found = false;
    for (std::string& l : lines)
      if (l.rfind(name + " = ", 0) == 0) {
        l = change;
        found = true;
      }
    if (!found) throw CaseError("firm.txt: no menu context name \"" + name + "\"");
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  parseContext(out, "firm.txt context");  // refuses an ill-typed value
  return out;
}

// First difference of two texts by line, or nothing when they are equal.
std::optional<std::string> difference(const std::string& name, const std::string& got,
                                      const std::string& want) {
  if (got == want) return std::nullopt;
  std::istringstream g(got), w(want);
  std::string gl, wl;
  for (int line = 1;; ++line) {
    // Both texts are read on every round, so the line numbers stay in step and the shorter text
    // shows as "<end>".
    const bool gm = static_cast<bool>(std::getline(g, gl));
    const bool wm = static_cast<bool>(std::getline(w, wl));
    if (!gm && !wm) break;
    if (!gm || !wm || gl != wl)
      return name + " line " + std::to_string(line) + ":\n  got      \"" + (gm ? gl : "<end>") +
             "\"\n  expected \"" + (wm ? wl : "<end>") + "\"";
  }
  // getline drops the line break, so "A\n" and "A" yield the same lines and come this far although
  // the texts differ.
  return name + " differs in its line ends or its last line break";
}

// Runs the program in `dir`; its exit status, or -1 when it did not exit.
int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& dir, const std::string& output) {
  std::vector<char*> argv;
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw CaseError("cannot start " + program);
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = sysio::createFresh(output, O_WRONLY, 0600);
    if (in < 0 || out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::vector<std::string> buildFirm(TestFirm& firm, const std::string& setup) {
  std::vector<std::string> context;
  std::vector<long> clients;
  std::istringstream in(setup);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank and comment lines count too, so the number in a message is the line's place in
    // firm.txt.
    ++number;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    // getline leaves the "\r" of a Windows line end, which would otherwise become part of the last
    // unquoted value.
    if (line.back() == '\r') line.pop_back();
    Entry e = parseLine(number, line);
    if (e.kind() == "context") {
      // Every name is accepted here; contextText() refuses unknown ones later.
      for (auto& [name, value] : e.rest()) context.push_back(name + " = " + value);
      e.rest().clear();
    } else if (e.kind() == "timekeeper") {
      const int n = e.required<int>("n");
      std::string name, initials;
      e.text("name", name);
      e.text("initials", initials);
      e.done();
      firm.timekeeper(n, name, initials);
    } else if (e.kind() == "client") {
      ClientFields s;
      e.number("number", s.number);
      e.text("name", s.name);
      e.text("sortName", s.sortName);
      e.text("re", s.re);
      e.number("primary", s.primary);
      e.number("secondary", s.secondary);
      e.number("originating", s.originating);
      e.number("category", s.category);
      e.character("billingFrequency", s.billingFrequency);
      // Checked before the record is added, so a line with a misspelt field writes nothing.
      e.done();
      clients.push_back(firm.client(s));
    } else if (e.kind() == "fee") {
      const long c = clientOf(e, clients);
      FeeFields s;
      e.number("timekeeper", s.timekeeper);
      e.text("date", s.date);
      e.number("hours", s.hours);
      e.number("rate", s.rate);
      e.number("amount", s.amount);
      e.character("status", s.status);
      e.character("kind", s.kind);
      e.character("billCode", s.billCode);
      e.number("transCode", s.transCode);
      e.character("transferred", s.transferred);
      e.done();
      firm.fee(c, s);
    } else if (e.kind() == "cost") {
      const long c = clientOf(e, clients);
      CostFields s;
      e.character("kind", s.kind);
      e.text("date", s.date);
      e.number("amount", s.amount);
      e.character("status", s.status);
      e.character("costType", s.costType);
      e.number("base", s.base);
      e.character("billCode", s.billCode);
      e.number("applyTo", s.applyTo);
      e.character("transferred", s.transferred);
      e.done();
      firm.cost(c, s);
    } else if (e.kind() == "ledger") {
      const long c = clientOf(e, clients);
      LedgerFields s;
      e.character("type", s.type);
      e.text("date", s.date);
      e.character("status", s.status);
      e.text("subtype", s.subtype);
      e.number("amount", s.amount);
      e.number("unapplied", s.unapplied);
      e.number("applyTo", s.applyTo);
      e.number("statement", s.statement);
      e.number("feesBilled", s.feesBilled);
      e.number("feesDue", s.feesDue);
      e.number("expensesBilled", s.expensesBilled);
      e.number("expensesDue", s.expensesDue);
      e.number("advancesBilled", s.advancesBilled);
      e.number("advancesDue", s.advancesDue);
      e.character("progress", s.progress);
      e.done();
      firm.ledger(c, s);
    } else {
      e.fail("no entry kind \"" + e.kind() + "\"");
    }
  }
  firm.finish();
  return context;
}

std::vector<std::string> runGoldenCase(const std::string& programPath, const std::string& caseDir) {
  const fs::path dir(caseDir);
  TestFirm firm;
  const std::vector<std::string> changes = buildFirm(firm, readText(dir / "firm.txt"));
  // The program opens the data files from its own process, so the test's hold on them is given up
  // first.
  firm.files.closeAll();
  const std::string ctx = firm.dir.file("korva.ini");
  writeFile(ctx, contextText(firm.context, changes));
  const std::string keysOut = firm.dir.file("keys-left.txt");
  const std::string screen = firm.dir.file("screen.out");
  const std::string output = firm.dir.file("output.txt");

  int wanted = 0;
  {
    const std::string s = readText(dir / "status");
    // Trailing blanks and line breaks are cut off: "0\n" is read as "0". A file holding only
    // blanks leaves an empty range, which from_chars rejects.
    const std::size_t end = s.find_last_not_of(" \n\r\t");
    auto [p, ec] =
        std::from_chars(s.data(), s.data() + (end == std::string::npos ? 0 : end + 1), wanted);
    if (ec != std::errc()) throw CaseError("status holds no exit status: \"" + s + "\"");
  }
  // Checked before the run: a missing script is the case's fault, not the program's.
  readText(dir / "keys.txt");
  const int status =
      runProgram(fs::absolute(programPath).string(),
                 {"--context", ctx, "--keys", fs::absolute(dir / "keys.txt").string(), "--screen",
                  screen, "--keys-out", keysOut},
                 firm.dir.path(), output);

  std::vector<std::string> faults;
  // What the program printed is shown only with a wrong status; by itself it is no fault.
  const std::string said = readFile(output);
  if (status != wanted)
    faults.push_back("status " + std::to_string(status) + ", expected " + std::to_string(wanted) +
                     (said.empty() ? "" : "; the program said:\n" + said));
  std::string left = readFile(keysOut);
  while (!left.empty() && (left.back() == '\n' || left.back() == ' ')) left.pop_back();
  if (!left.empty()) faults.push_back("keys left over: " + left);
  std::error_code ec;
  if (fs::exists(dir / "screen.txt", ec))
    if (auto d = difference("screen", readFile(screen), readText(dir / "screen.txt")))
      faults.push_back(*d);
  if (fs::is_directory(dir / "expected", ec)) {
    // Only files named in expected/ are compared, so other files the program leaves in the folder
    // are ignored.
    for (const auto& f : fs::directory_iterator(dir / "expected")) {
      const std::string name = f.path().filename().string();
      if (!fs::exists(firm.dir.file(name), ec)) {
        faults.push_back(name + " was not written");
        continue;
      }
      if (auto d = difference(name, readFile(firm.dir.file(name)), readFile(f.path().string())))
        faults.push_back(*d);
    }
  }
  return faults;
}

}  // namespace korva::testing
