// VXEDPYMT: changing a client's receipt allocation record for one timekeeper,
// timekeeper role or charge category.
//
// The editing model (Allocation) holds the record being changed (set 1) and the
// client's totals over its fee records (set 2) as a grid of HOURS, AMOUNT and PAID by
// MTD, YTD and TD. It knows the rules of a change (a change of a period carries into
// the later periods) and the validation messages; the dialogue only asks and shows.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "data/fileset.h"
#include "data/layouts.h"
#include "runtime/frame.h"

namespace korva::allocations {

enum class CodeKind { Timekeeper, Role, Category };

inline constexpr int kHours = 0;
inline constexpr int kAmount = 1;
inline constexpr int kPaid = 2;
inline constexpr int kPeriods = 3;  // 0 MTD, 1 YTD, 2 TD

// A code as the user chose it: the stored code ("005", "PR ", "CE "), its kind, and
// the timekeeper it resolves to (0 for a category).
struct ChosenCode {
  std::string code;
  CodeKind kind = CodeKind::Timekeeper;
  int timekeeper = 0;
};

// Category word of a category code ("CE" gives "EXPENSES"), or nothing.
std::optional<std::string> categoryWord(std::string_view code);

class Allocation {
 public:
  Allocation(CodeKind kind, ReceiptAllocationRecord record, long pointer);

  CodeKind kind() const { return kind_; }
  const ReceiptAllocationRecord& record() const { return record_; }
  // Pointer of the stored record, 0 for a new one.
  long pointer() const { return pointer_; }

  // Set 1: the record's HOURS and AMOUNT, and PAID derived from tdPaid.
  long long value(int row, int period) const;
  // Set 2: the client's totals over its fee records as stored, with the changes made.
  long long total(int row, int period) const { return totals_[row][period]; }
  void addToTotals(const ReceiptAllocationRecord& feeRecord);

  // The message when a typed HOURS or AMOUNT value breaks the period order, else none.
  std::optional<std::string> periodOrderError(int row, int period, long long v) const;
  // Takes a typed HOURS or AMOUNT value: the change carries into the later periods.
  void setCell(int row, int period, long long v);
  // The message when processed payments `v` exceed the amount billed (never for roles).
  std::optional<std::string> paymentsError(long long v) const;
  // Escape in a YTD or TD cell: the record's tdPaid against the amount billed.
  std::optional<std::string> escapeError(int period) const;
  // Takes typed processed payments: tdPaid and every PAID cell move by the change.
  void setPayments(long long v);

 private:
  friend Allocation loadAllocation(FileSet&, const ClientRecord&, const ChosenCode&);
  std::optional<std::string> paidError(long long paid) const;

  CodeKind kind_;
  ReceiptAllocationRecord record_;
  long pointer_;
  std::array<std::array<long long, kPeriods>, 3> totals_{};
};

// Walks the client's receipt allocation chain: the last record matching `code` (or a
// blank record) and the totals of every fee record.
Allocation loadAllocation(FileSet& files, const ClientRecord& client, const ChosenCode& code);

// Writes the edited record as one transaction: in place when the client has a record
// for the code (looked for again under the lock), otherwise appended to its chain.
// Returns the pointer written.
long saveAllocation(FileSet& files, long clientRecord, const ReceiptAllocationRecord& edited,
                    const std::string& code, const std::string& clientShown);

// The program: from the title box to the return to the menu.
void vxedpymt(Frame& frame);

}  // namespace korva::allocations
