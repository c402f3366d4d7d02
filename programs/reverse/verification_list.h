// The verification list of a run: one block of lines per reversed payment in the
// per-station file "qzpverNN.dta", offered for display, printing or saving when the
// user leaves, and deleted once offered. A run that ends before that (a fatal error,
// the key script running out, a signal) leaves it for the next run, which offers it.
//
// The lines are stored without the left margin; it is added once, when a line goes
// on paper, so heading and detail columns stay aligned.
//
// A block is appended and made durable just before its transaction commits, with a
// note of the list's length before it and of the payment entry. Once the
// transaction has ended, or at the next start after a crash, the note is settled
// against the ledger: the block stays when the payment entry is marked deleted, and
// is cut off again when the reversal was rolled back. So the list never shows a
// reversal the files do not, nor misses one they do.
#pragma once

#include <string>
#include <string_view>

#include "reversal.h"
#include "runtime/context.h"
#include "runtime/frame.h"
#include "runtime/report.h"

namespace korva::reverse {

// The block of one reversal as it is stored: lines ended by "\n".
std::string formatBlock(const ReversalOutcome& outcome, const MenuContext& context);

class VerificationList {
 public:
  // Opens the list of this station for appending (a list left by a run that did not
  // end normally is kept, its last block settled first).
  VerificationList(const MenuContext& context, ErrorTrap* trap);
  ~VerificationList();  // deletes the list when it was offered, or is empty
  VerificationList(const VerificationList&) = delete;
  VerificationList& operator=(const VerificationList&) = delete;

  const std::string& path() const { return path_; }
  // Appends the block of the reversal of the payment at ledger record `paymentRecord`,
  // durable, pending until resolve().
  void stage(std::string_view block, long paymentRecord);
  // Keeps the pending block (its transaction committed) or cuts it off.
  void resolve(bool keep);
  // The user has had the list (written whole, declined or interrupted): it goes.
  void offered() { offered_ = true; }

 private:
  // A block left pending by a run that ended before resolving it: kept when the
  // ledger shows its payment deleted (after the journal's recovery), cut otherwise.
  void settle();
  long long length() const;
  void cutTo(long long length);
  void removeNote();

  std::string dataPath_;
  std::string path_;
  std::string notePath_;
  ErrorTrap* trap_;
  int fd_ = -1;
  long long pendingLength_ = -1;  // the list's length before the pending block
  bool offered_ = false;
};

// In CSV (an output saved to a .CSV name), the header and one row per reversal of the
// stored `list` (blocks as formatBlock lays them out): the payment line's fields, the
// statements given back to and the notes below them each joined by blanks, the total
// applied, and the sums given back per category and in all.
void writeListCsv(ReportOutput& out, const MenuContext& context, const std::string& list);

// Offers the list for display, printing or saving; nothing when it is empty. The list
// reaches a report file line by line as it is printed, and counts as offered once the
// user declined it, interrupted it or it was written whole.
void offerVerificationList(Frame& frame, VerificationList& list);

}  // namespace korva::reverse
