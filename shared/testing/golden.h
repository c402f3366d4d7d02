// Golden cases: a program run end to end from files, checked against what a person
// worked out by hand.
//
// A case is a folder:
//   firm.txt     the firm's set-up (below)
//   keys.txt     the key script (runtime/terminal.h: <Enter>, <Esc> ..., "#" comments)
//   status       the exit status expected, e.g. "0"
//   screen.txt   optional: the last screen expected (25 rows of 80, as --screen writes)
//   expected/    optional: files expected in the data folder afterwards, byte for byte
//                (a report saved as OUT.TXT is expected/OUT.TXT; printer.out the printer)
// The program runs as a firm runs it: `PROGRAM --context korva.ini --keys keys.txt`,
// in the firm's folder, on a menu context for station 1 (testing/firm.h) with the
// changes firm.txt asks for. Keys left over fail the case.
//
// firm.txt: one entry per line, "#" starts a comment line; fields are name=value,
// with "double quotes" around a value holding blanks (\" and \\ inside). Clients are
// numbered 1, 2 ... in the order given; entries name their client by that number.
// Amounts, hours and rates are whole hundredths, dates MMDDYY. Field names are those
// of the field sets in testing/firm.h:
//   context    todayDate=031524 highestTimekeeper=4 ...   (any menu context name)
//   timekeeper n=1 name="ANNA ABEL" initials=AAB
//   client     number=10000 name="ACME TOOLS" sortName=ACME re="GENERAL MATTERS"
//              primary=1 secondary= originating= category= billingFrequency=M
//   fee        client=1 timekeeper=1 date=020124 hours=150 rate=1000 amount=1600
//              status= kind= billCode= transCode= transferred=
//   cost       client=1 kind=1 date=020124 amount=5000 status= costType= base=
//              billCode= applyTo= transferred=
//   ledger     client=1 type=R date=020524 amount=2000 status= subtype= unapplied=
//              applyTo= statement= feesBilled= feesDue= expensesBilled= expensesDue=
//              advancesBilled= advancesDue= progress=
// The client chains and both indexes are written once every line is read.
//
// Cases of a program live in its folder under cases/ (what the program does) and
// regressions/ (faults found and mended, one case each); CMake makes each folder one
// CTest test: korva_add_golden_cases(vxrecwud) in the program's CMakeLists.txt.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "testing/firm.h"

namespace korva::testing {

class CaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the firm that `setup` (the text of a firm.txt) describes into `firm`; the
// context changes are returned as "name = value" lines. Throws CaseError naming the
// line of a fault.
std::vector<std::string> buildFirm(TestFirm& firm, const std::string& setup);

// Runs the case in `caseDir` with the program at `programPath`; the differences found,
// each a message ("status 1, expected 0", "OUT.TXT line 7: ..."), none when it passes.
std::vector<std::string> runGoldenCase(const std::string& programPath, const std::string& caseDir);

}  // namespace korva::testing
