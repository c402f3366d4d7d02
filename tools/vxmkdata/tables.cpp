// The timekeeper and transaction code tables of the sample firm.
#include <algorithm>

#include "codes.h"
#include "records.h"

namespace korva::mkdata {

// Both blocks link files by record number, counted from 1 in append order, so the order of appends
// must match the numbers stored.
void writeTables(const Firm& firm, const std::string& dir) {
  // Timekeepers and their initials index.
  {
    SequentialFile file(dir, "qzempl.dta", timekeeper::kLength);
    TimekeeperRecord rec;
    // Starting at 1 skips element 0 and makes timekeeper t the t-th record appended, the number
    // its index entry stores.
    for (std::size_t t = 1; t < firm.timekeepers.size(); ++t) {
      clear(rec, ' ');
      rec.setTimekeeperName(firm.timekeepers[t].name);
      rec.setTimekeeperInitials(firm.timekeepers[t].initials);
      file.append(rec);
    }
    file.finish();
    std::vector<std::pair<std::string, int>> keys;
    for (std::size_t t = 1; t < firm.timekeepers.size(); ++t)
      keys.emplace_back(firm.timekeepers[t].initials, static_cast<int>(t));
    // Pairs compare by initials, then by number, so timekeepers with equal initials stay in record
    // order.
    std::sort(keys.begin(), keys.end());
    SequentialFile index(dir, "qzempl.key", initials::kLength);
    InitialsRecord head;
    clear(head, ' ');
    head.setInitialsKeyCount(static_cast<long>(keys.size()));
    index.append(head);
    for (const auto& [initials, t] : keys) {
      InitialsRecord e;
      e.setInitialsKey(initials);
      e.setInitialsRecord(t);
      index.append(e);
    }
    index.finish();
  }
  // Transaction codes with their further description lines.
  {
    SequentialFile codes(dir, "qztcode.dta", tcode::kLength);
    SequentialFile lines(dir, "qztcdesc.dta", desc::kCodeLineLength);
    TransactionCodeRecord rec;
    CodeDescriptionLine line;
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
      const CodeDef& c = kCodes[i];
      clear(rec, ' ');
      rec.setTcodeStatus(static_cast<int>(i) + 1 == kDeletedCode ? '*' : ' ');
      rec.setTcodeDescription(c.description);
      long first = 0;
      for (const char* more : {c.more1, c.more2}) {
        if (more == nullptr) continue;
        // The number this line gets once appended, so it is taken before the append.
        const long at = lines.records() + 1;
        if (first == 0) first = at;
        clear(line, ' ');
        line.setDescText(more);
        const bool another = more == c.more1 && c.more2 != nullptr;
        line.setDescNext(another ? at + 1 : 0);
        lines.append(line);
      }
      // Still 0 when the code has neither text.
      rec.setTcodeFirstDesc(first);
      codes.append(rec);
    }
    codes.finish();
    lines.finish();
  }
}

}  // namespace korva::mkdata
