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
#include <vector>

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

  // `stored` (the record as it stands under the lock) with every value taken so far
  // taken again, in the same order: the cells and the processed payments the user
  // typed replace what is stored (carrying into later periods and the paid figures
  // as typing them did), and everything else keeps what is stored.
  ReceiptAllocationRecord appliedTo(const ReceiptAllocationRecord& stored) const;

 private:
  friend Allocation loadAllocation(FileSet&, const ClientRecord&, const ChosenCode&);
  std::optional<std::string> paidError(long long paid) const;

  // A value taken: a HOURS or AMOUNT cell, or with row kPaid the processed payments.
  struct Taken {
    int row, period;
    long long value;
  };

  CodeKind kind_;
  ReceiptAllocationRecord record_;
  long pointer_;
  std::vector<Taken> taken_;
  std::array<std::array<long long, kPeriods>, 3> totals_{};
};

// Walks the client's receipt allocation chain: the last record matching `code` (or a
// blank record) and the totals of every fee record.
Allocation loadAllocation(FileSet& files, const ClientRecord& client, const ChosenCode& code);

// Saves the user's changes as one transaction: the client's record for the code is
// looked for again under the lock and read as it stands (a blank record when there
// is none), the values the user typed are taken on it (Allocation::appliedTo) with
// the client's number and the code, and it is written in place, or appended to the
// client's chain. Returns the pointer written.
long saveAllocation(FileSet& files, long clientRecord, const Allocation& changes,
                    const std::string& code, const std::string& clientShown);
// The same with the whole record `edited` replacing the one stored.
long saveAllocation(FileSet& files, long clientRecord, const ReceiptAllocationRecord& edited,
                    const std::string& code, const std::string& clientShown);

// The program: from the title box to the return to the menu.
void vxedpymt(Frame& frame);

}  // namespace korva::allocations
