// The editing model of a receipt allocation record, loading it and saving it.
#include <functional>
#include <limits>

#include "allocations.h"
#include "base/amount.h"
#include "base/checked_sum.h"
#include "data/operations.h"
#include "data/transaction.h"

namespace korva::allocations {

namespace {

// Offsets of the stored HOURS and AMOUNT cells by period.
constexpr std::size_t kCellOffset[2][kPeriods] = {
    {pymt::kMtdHours, pymt::kYtdHours, pymt::kTdHours},
    {pymt::kMtdAmount, pymt::kYtdAmount, pymt::kTdAmount},
};

// Totals over a chain of any length stay in range: they stop at the limit instead of
// wrapping (each stored figure is below 2^53, so only a damaged file gets near it).
long long addSaturated(long long a, long long b) {
  long long out = a;
  if (!addOverflows(out, b)) return out;
  // A sum can only overflow in the direction of the figure added, so the sign of `b` alone picks
  // the limit.
  return b > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

constexpr const char* kPaidMoreThanBilled = "PAID ENTRY IS MORE THAN THE AMOUNT BILLED";

}  // namespace

std::optional<std::string> categoryWord(std::string_view code) {
  static constexpr std::pair<std::string_view, const char*> kWords[] = {
      {"CE", "EXPENSES"},      {"CA", "ADVANCES"},          {"FC", "FINANCE CHARGE"},
      {"FT", "FEE SALES TAX"}, {"ET", "EXPENSE SALES TAX"}, {"AT", "ADVANCE SALES TAX"},
  };
  // Only the first two characters count, so the typed "CE" and the stored "CE " find the same
  // word. An empty or one-character code matches nothing.
  for (const auto& [c, word] : kWords)
    if (code.substr(0, 2) == c) return std::string(word);
  return std::nullopt;
}

Allocation::Allocation(CodeKind kind, ReceiptAllocationRecord record, long pointer)
    : kind_(kind), record_(std::move(record)), pointer_(pointer) {}

// `kCellOffset` has no row for PAID, which is why that row must branch off to the derived figures.
// With tdPaid 2000, paid at month start 1500 and at year start 500, it reads 500, 1500 and 2000.
long long Allocation::value(int row, int period) const {
  if (row != kPaid) return record_.wholeDouble(kCellOffset[row][period]);
  if (period == 0) return record_.mtdPaid();
  if (period == 1) return record_.ytdPaid();
  return record_.tdPaid();
}

void Allocation::addToTotals(const ReceiptAllocationRecord& r) {
  // Wrapped in a temporary model so that `value()` derives the PAID row of this record exactly as
  // it does for the edited one.
  const Allocation other(kind_, r, 0);
  for (int row = 0; row < 3; ++row)
    for (int p = 0; p < kPeriods; ++p)
      totals_[row][p] = addSaturated(totals_[row][p], other.value(row, p));
}

// Compares with the period just before only, since `setCell` shifts the later ones along. With MTD
// at 800, a YTD of 500 is refused and 800 is accepted. Zero and negative values pass whatever the
// earlier period holds.
std::optional<std::string> Allocation::periodOrderError(int row, int period, long long v) const {
  if (period == 0 || v <= 0 || v >= value(row, period - 1)) return std::nullopt;
  return period == 1 ? "YTD ENTRY IS LESS THAN THE MTD FIGURE"
                     : "TD ENTRY IS LESS THAN THE YTD FIGURE";
}

void Allocation::setCell(int row, int period, long long v) {
  taken_.push_back({row, period, v});
  const long long delta = v - value(row, period);
  for (int p = period; p < kPeriods; ++p) {
    record_.setWholeDouble(kCellOffset[row][p], value(row, p) + delta);
    if (kind_ != CodeKind::Category) totals_[row][p] = addSaturated(totals_[row][p], delta);
  }
  record_.restorePeriodStarts();
}

std::optional<std::string> Allocation::paidError(long long paid) const {
  // The limit is the TD amount. When 10000 is billed, 10000 passes and 10001 is refused; when the
  // amount is negative, anything above 0 is refused.
  const long long billed = value(kAmount, 2);
  if ((billed >= 0 && paid > billed) || (billed < 0 && paid > 0)) return kPaidMoreThanBilled;
  return std::nullopt;
}

std::optional<std::string> Allocation::paymentsError(long long v) const {
  if (kind_ == CodeKind::Role) return std::nullopt;
  return paidError(v);
}

std::optional<std::string> Allocation::escapeError(int period) const {
  if (period == 0 || kind_ == CodeKind::Role) return std::nullopt;
  return paidError(record_.tdPaid());
}

void Allocation::setPayments(long long v) {
  taken_.push_back({kPaid, 0, v});
  const long long delta = v - record_.processedPayments();
  record_.setTdPaid(record_.tdPaid() + delta);
  record_.restorePeriodStarts();
  if (kind_ != CodeKind::Category)
    for (int p = 0; p < kPeriods; ++p) totals_[kPaid][p] = addSaturated(totals_[kPaid][p], delta);
  record_.setProcessedPayments(v);
}

ReceiptAllocationRecord Allocation::appliedTo(const ReceiptAllocationRecord& stored) const {
  Allocation again(kind_, stored, pointer_);
  for (const Taken& t : taken_) {
    if (t.row == kPaid)
      again.setPayments(t.value);
    else
      again.setCell(t.row, t.period, t.value);
  }
  return again.record_;
}

Allocation loadAllocation(FileSet& files, const ClientRecord& client, const ChosenCode& code) {
  Allocation out(code.kind, ReceiptAllocationRecord(), 0);
  ChainWalk walk = receiptAllocationChain(files, client);
  ReceiptAllocationRecord r;
  while (walk.next(r)) {
    // No early exit on a match: a later match replaces an earlier one, and the rest of the chain
    // is still needed for the totals, which include the matched record itself when it has a fee
    // code.
    if (allocationCodeMatches(r.allocationCode(), code.code)) {
      out.record_ = r;
      out.pointer_ = walk.pointer();
    }
    if (isFeeAllocationCode(r.allocationCode())) out.addToTotals(r);
  }
  return out;
}

namespace {

// The save: `make` gives the record to write from the record as stored under the lock.
long save(FileSet& files, long clientRecord,
          const std::function<ReceiptAllocationRecord(const ReceiptAllocationRecord& stored,
                                                      const ClientRecord& client)>& make,
          const std::string& code, const std::string& clientShown) {
  Transaction tx(files, "vxedpymt", "change receipt allocation");
  ClientRecord client = files.readClient(clientRecord);
  // The record changed, or the tail a new one is linked to, lies in the client's own
  // chain, and a new record is appended where nothing lies.
  RecordFile& allocations = files.file(FileId::Allocation);
  guardChain(allocations, kReceiptChainRule, {files.file(FileId::Client), clientRecord, client});
  long pointer = 0;
  ReceiptAllocationRecord stored;
  // Another station may have created the record since it was looked for.
  if (auto found = findReceiptAllocation(files, client, code)) {
    pointer = found->pointer;
    stored = found->record;
  }
  const ReceiptAllocationRecord edited = make(stored, client);
  if (pointer != 0) {
    updateReceiptAllocation(files, pointer, edited);
  } else {
    guardAppend(allocations, pymt::kPointerBias, allocationRecordCount(files), 1, allocations, 1,
                pymt::kRecordCount);
    pointer = appendReceiptAllocation(files, clientRecord, client, edited);
  }
  tx.fact("client", clientShown);
  tx.fact("code", code);
  tx.fact("allocation", std::to_string(pointer));
  tx.fact("processedPayments", amountFigure(edited.processedPayments(), 2));
  tx.fact("tdPaid", amountFigure(edited.tdPaid(), 2));
  tx.commit();
  return pointer;
}

}  // namespace

long saveAllocation(FileSet& files, long clientRecord, const Allocation& changes,
                    const std::string& code, const std::string& clientShown) {
  return save(
      files, clientRecord,
      [&](const ReceiptAllocationRecord& stored, const ClientRecord& client) {
        ReceiptAllocationRecord r = changes.appliedTo(stored);
        r.setClientNumber(client.clientNumber());
        r.setAllocationCode(code);
        return r;
      },
      code, clientShown);
}

long saveAllocation(FileSet& files, long clientRecord, const ReceiptAllocationRecord& edited,
                    const std::string& code, const std::string& clientShown) {
  return save(
      files, clientRecord,
      [&](const ReceiptAllocationRecord&, const ClientRecord&) { return edited; }, code,
      clientShown);
}

}  // namespace korva::allocations
