// Pieces both reports of this program print with: the layout of a section, the
// client group that subtotals are kept for, the timekeepers of the heading lines and
// the selection answers in the form the walk uses.
#pragma once

#include <array>
#include <string>

#include "feed.h"
#include "data/fileset.h"
#include "data/operations.h"
#include "runtime/frame.h"
#include "receipts.h"

namespace korva::receipts {

inline constexpr int kMaxTimekeeper = 999;

// Which timekeepers have clients to report: the first of the range from the start,
// the others as the first section finds their clients.
class TimekeeperFlags {
 public:
  void clear() { flags_.fill(false); }
  void set(int t) {
    if (t >= 1 && t <= kMaxTimekeeper) flags_[static_cast<std::size_t>(t)] = true;
  }
  bool test(int t) const {
    return t >= 1 && t <= kMaxTimekeeper && flags_[static_cast<std::size_t>(t)];
  }

 private:
  std::array<bool, kMaxTimekeeper + 1> flags_{};
};

// The group of client numbers with the same integer part that a subtotal covers.
struct ClientGroup {
  long long number = -1;  // -1 before the first client
  std::string name;       // clientName of its first client
  int counted = 0;        // clients of the group that were reported
};

// The walk's filter from the selection answers.
ClientFilter clientFilter(const SelectionAnswers& a);

// Name and initials of timekeeper n, blank when n lies outside the file.
Timekeeper timekeeperOrBlank(FileSet& files, int n);

// The billing frequency as printed: "N" and anything unprintable show as a blank.
char frequencyShown(const ClientRecord& client);

// The selection line of the page heading: kindWord + label + ":" and the range, or
// in timekeeper order the section's timekeeper and its name.
std::string selectionLine(const SelectionAnswers& a, const std::string& timekeeperLabel,
                          int section, const std::string& sectionName);

// `text` placed so that it ends at column `end`.
inline int endingAt(int end, std::size_t length) { return end - static_cast<int>(length) + 1; }

}  // namespace korva::receipts
