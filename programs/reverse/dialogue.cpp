// The screen of VXREVPYM: client, reference, payment form, confirmation; each
// confirmed payment reversed in a transaction of its own.
#include "base/amount.h"
#include "base/text.h"
#include "data/fileset.h"
#include "data/transaction.h"
#include "lookup/client_lookup.h"
#include "references.h"
#include "reversal.h"
#include "reverse.h"
#include "runtime/editor.h"
#include "verification_list.h"

namespace korva::reverse {

namespace {

// The payment form: label, value position and type of each row, display only.
struct FormRow {
  int labelPos;
  const char* label;
  int valuePos;
  const char* type;  // "A", "M" (date MMDDYY), "N", "D"
  // A digit count for types A, M and N; for D it packs width and decimals, so 11.2 is read through
  // splitFormat.
  double format;
  std::size_t offset;  // of the ledger field shown
};
// A position is row times 100 plus column: 806 is row 8, column 6, right behind "DATE: " written
// at 800.
constexpr FormRow kForm[] = {
    {700, "EXPENSE/ADVANCE (E/A)", 723, "A", 1, ledger::kLedgerSubtype},
    {800, "DATE", 806, "M", 6, ledger::kLedgerDate},
    {830, "STATEMENT #", 843, "N", 4, ledger::kStatementNumber},
    {900, "PAYMENT AMOUNT", 916, "D", 11.2, ledger::kPaymentAmount},
    {930, "UNAPPLIED AMOUNT", 948, "D", 11.2, ledger::kUnappliedAmount},
    {1000, "APPLY TO STATEMENT #", 1023, "N", 4, ledger::kApplyToStatement},
};
constexpr int kConfirmPos = 1200;

// Blanks and other characters are dropped and leading zeros kept, so "0015" stays "0015" and a
// blank field gives an empty string.
std::string digitsOf(const Record& r, std::size_t offset, std::size_t width) {
  std::string out;
  for (char c : r.text(offset, width))
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// Covers rows 7 to 10, all that showForm writes; the confirmation in row 12 is left alone.
void clearForm(Frame& frame) {
  for (int row = 7; row <= 10; ++row) frame.writeAt(row * 100, blanks(80));
}

void showForm(Frame& frame, const LedgerRecord& payment) {
  frame.writeAt(kForm[0].labelPos, blanks(80));  // the first row is not shown
  for (std::size_t i = 1; i < std::size(kForm); ++i) {
    const FormRow& row = kForm[i];
    frame.setNormal();
    frame.writeAt(row.labelPos, std::string(row.label) + ": ");
    const std::string type = row.type;
    if (type == "M") {
      // A date not filled in shows the letters MM/DD/YY.
      std::string d = digitsOf(payment, row.offset, 6);
      // Any count other than six is replaced, a partly filled date included. This also keeps the
      // cuts below in range, since substr(4, 2) throws on a string shorter than four characters.
      if (d.size() != 6) d = "MMDDYY";
      frame.writeHighlightAt(row.valuePos, d.substr(0, 2));
      frame.write("/");
      frame.setHighlight();
      frame.write(d.substr(2, 2));
      frame.setNormal();
      frame.write("/");
      frame.setHighlight();
      frame.write(d.substr(4, 2));
      frame.setNormal();
      continue;
    }
    Field f;
    f.fieldPos = row.valuePos;
    f.fieldType = row.type;
    f.fieldFormat = row.format;
    if (type == "D") {
      // The value handed on is a whole number without a decimal point: an amount of 10000 appears
      // on the form as 100.00.
      const long long v = splitFormat(row.format).width > 4 ? payment.wholeDouble(row.offset)
                                                            : payment.wholeSingle(row.offset);
      f.fieldValue = std::to_string(v);
    } else {
      f.fieldValue = digitsOf(payment, row.offset, static_cast<std::size_t>(row.format));
    }
    showField(frame, f, false);
  }
}

// The client being worked on and what its reference field keeps.
struct ReverseState {
  ClientLookUp lookUp{LookUpVariant::ReversePayment};
  // Zero until a client is chosen. It outlives a pass, so choosing the same client again keeps its
  // references while another client starts with fresh ones.
  long clientRecord = 0;
  ReferenceState references;
};

// Writes over the entry field at 513, so the user sees the reference that was resolved, not the
// one typed: with five ledger entries, 99 becomes 00006.
void showReference(Frame& frame, long n) {
  Field f;
  f.fieldPos = 513;
  f.fieldType = "N";
  f.fieldFormat = 5;
  f.fieldValue = padLeft(std::to_string(n), 5, '0');
  showField(frame, f, false);
}

// The three texts are 15 characters wide, DELETED padded to that, so each one covers whatever
// status stood there before.
const char* statusText(ReferenceStatus s) {
  switch (s) {
    case ReferenceStatus::NotOnFile:
      return "* NOT ON FILE *";
    case ReferenceStatus::Deleted:
      return "* DELETED *    ";
    case ReferenceStatus::NotAPayment:
      return "* NOT A PAYMENT";
    case ReferenceStatus::Payment:
      break;
  }
  return "";
}

std::string clientFigure(const MenuContext& ctx, long long number) {
  return amountFigure(number, ctx.clientNumberDecimals());
}

constexpr const char* kAction = "reverse payment";

// What one bill got back, for the audit line: "statement 12" and
// "ledger record 4: fees 20.00 P, expenses 20.00; total 40.00".
std::pair<std::string, std::string> billFact(const BillGiveBack& bill) {
  // Indexed by category number, so the order must stay that of bill.amounts.
  static constexpr const char* kNames[kCategoryCount] = {
      "fees", "expenses", "advances", "finance charge", "fee tax", "expense tax", "advance tax"};
  std::string amounts;
  for (int i = 0; i < kCategoryCount; ++i) {
    const long long a = bill.amounts[static_cast<std::size_t>(i)];
    // Categories that got nothing back are left out: fees 2000 and expenses 2000 give "fees 20.00,
    // expenses 20.00; total 40.00".
    if (a == 0) continue;
    if (!amounts.empty()) amounts += ", ";
    amounts += std::string(kNames[i]) + " " + amountFigure(a, 2);
    if (i == kFees && bill.progress) amounts += " P";
  }
  // Statement numbers lose their padding on both sides. For an all-blank one find_first_not_of
  // gives npos, and the min turns that into an empty name where substr would throw.
  const std::string_view stmt = rtrim(bill.statement);
  return {
      "statement " + std::string(stmt.substr(std::min(stmt.find_first_not_of(' '), stmt.size()))),
      "ledger record " + std::to_string(bill.record) + ": " + amounts + "; total " +
          amountFigure(bill.total, 2)};
}

// Reverses the confirmed payment in one transaction; false when, under the lock, it
// was no longer there to reverse.
bool reverseConfirmed(Frame& frame, FileSet& files, VerificationList& list, long clientRecord,
                      long paymentRecord, long reference, long long shownApplied) {
  const MenuContext& ctx = frame.context();
  bool done = false;
  // Optional so that the transaction can be ended by reset() before the list is settled, and so
  // that the handler can tell when opening it already failed.
  std::optional<Transaction> tx;
  try {
    tx.emplace(files, "vxrevpym", kAction);
    const std::optional<ReversalOutcome> outcome =
        reversePayment(files, clientRecord, paymentRecord, reference, shownApplied);
    if (outcome) {
      // The facts must be added before the commit, because the commit line in the audit trail
      // carries them.
      tx->fact("client", clientFigure(ctx, outcome->clientNumber));
      tx->fact("payment", "reference " + std::to_string(reference) + ", ledger record " +
                              std::to_string(paymentRecord) + ", " + outcome->typeWord + " " +
                              amountFigure(outcome->applied, 2));
      for (const BillGiveBack& bill : outcome->bills) {
        const auto [name, value] = billFact(bill);
        tx->fact(name, value);
      }
      for (const std::string& w : outcome->warnings) tx->fact("warning", w);
      // Staged ahead of the commit: a stop between the two leaves a block that the next start can
      // settle, whereas staging afterwards could leave a reversal without its block.
      list.stage(formatBlock(*outcome, ctx), paymentRecord);
      tx->commit();
      done = true;
    }
  } catch (...) {
    // The block stays with a committed update; an update that did not commit is
    // rolled back here, or at the next start when even that fails.
    const bool committed = tx && tx->committed();
    // The commit state is read first, since reset() empties tx. The rollback then comes before the
    // list is settled, and the error goes on to the caller.
    tx.reset();
    list.resolve(committed);
    throw;
  }
  tx.reset();
  // Also reached without an outcome; this call has then staged nothing and done is still false.
  list.resolve(true);
  return done;
}

// Back returns to the client field of the same pass; Finished ends the pass, and the next one
// starts with a new screen.
enum class ReferenceEnd { Back, Finished };

// The reference field, the form and the confirmation for one client.
ReferenceEnd choosePayment(Frame& frame, FileSet& files, ReverseState& state,
                           VerificationList& list) {
  ReferenceState& refs = state.references;
  for (;;) {
    Field f;
    f.fieldPos = 513;
    f.fieldType = "N";
    f.fieldFormat = 5;
    f.fieldValue = padLeft(std::to_string(refs.current), 5, '0');
    f.minValue = 0;
    f.maxValue = 9999999;
    f.allowEscape = true;
    f.allowPageKeys = true;
    editField(frame, f);
    if (f.backUp) return ReferenceEnd::Back;
    Browse browse = Browse::None;
    long typed = 0;
    // Escape does not leave this field but takes the last confirmed reference again: after 2 was
    // confirmed it brings back 2. With none confirmed yet it ends at 00000, not on file.
    if (frame.escape) {
      frame.escape = false;
      typed = refs.confirmed;
    } else if (f.pageKey != 0) {
      browse = f.pageKey == 1 ? Browse::Forward : Browse::Backward;
    } else {
      typed = static_cast<long>(basicVal(f.fieldValue));
    }
    // What other stations changed since the last look is seen at once.
    files.file(FileId::Client).dropCache();
    files.file(FileId::Ledger).dropCache();
    // Read again after the caches are dropped rather than taken from the lookup, so that the
    // entries are followed from the client record as it is now.
    const ClientRecord client = files.readClient(state.clientRecord);
    const Resolved r = resolveReference(ledgerEntries(files, client), refs, typed, browse);
    showReference(frame, r.reference);
    frame.writeHighlightAt(520, statusText(r.status));
    // The form is cleared so that the figures of an earlier payment do not stand beside a
    // reference that is not one.
    if (r.status != ReferenceStatus::Payment) {
      clearForm(frame);
      frame.bell();
      continue;
    }
    const LedgerRecord payment(files.file(FileId::Ledger).read(r.record));
    frame.writeHighlightAt(520, paymentTypeWord(payment) + " PAYMENT" + blanks(5));
    showForm(frame, payment);
    // Paging only shows a payment; going on to the confirmation takes an entered reference or
    // escape.
    if (browse != Browse::None) continue;
    // For example, a payment of 100.00 with 25.00 unapplied but no allocation records is refused.
    // The last confirmed reference stays as it was.
    if (!reversible(payment)) {
      frame.bell();
      frame.writeHighlightAt(2100, "THIS PAYMENT CANNOT BE REVERSED.  REFER TO YOUR KORVA MANUAL.");
      continue;
    }
    // Takes away a refusal that an earlier try left in row 21.
    frame.writeAt(2100, blanks(80));
    frame.writeAt(2300, blanks(80));
    // Set before the question is answered, so a declined payment can be called back with escape
    // too.
    refs.confirmed = r.reference;
    std::string answer = " ";
    for (;;) {
      const Flow flow =
          askLetter(frame, kConfirmPos, "OK? (Y/N):", 0, answer, "YN", false, kConfirmPos + 11);
      // Declining ends the pass just as a reversal does; any answer other than Y or N asks again.
      if (flow == Flow::Back || answer == "N") return ReferenceEnd::Finished;
      if (answer == "Y") break;
    }
    // The applied amount comes from the record read for the screen, before the transaction began,
    // so it is the figure the user confirmed.
    if (reverseConfirmed(frame, files, list, state.clientRecord, r.record, r.reference,
                         appliedAmount(payment)))
      return ReferenceEnd::Finished;
    // The payment was gone by the time of the update: the question is wiped, the status shows it
    // as deleted and the reference is asked again.
    frame.writeAt(kConfirmPos, blanks(20));
    frame.bell();
    frame.writeHighlightAt(520, statusText(ReferenceStatus::Deleted));
  }
}

// One pass: the screen from the client field to a reversal (or a declined one).
// False when the user leaves.
bool pass(Frame& frame, ReverseState& state, VerificationList& list) {
  const MenuContext& ctx = frame.context();
  // The files are opened anew for each pass, while the client state and the list last for the
  // whole run.
  FileSet files = openFileSet(ctx.dataPath,
                              {FileId::ClientKey, FileId::NameKey, FileId::Client, FileId::Ledger,
                               FileId::Allocation, FileId::PaymentAlloc},
                              Access::ReadWrite, &frame);
  frame.clearScreen();
  drawTitleBox(frame, "< REVERSE PAYMENT >", 100);
  frame.writeAt(300, ctx.clientLabel + ":");
  frame.writeAt(500, "REFERENCE:");
  bool entryMark = false;
  for (;;) {
    const LookUpResult chosen = lookUpClient(frame, files, state.lookUp, entryMark);
    if (chosen.flow == Flow::Back) continue;  // the client field is the first question
    if (chosen.flow == Flow::Escape) return false;
    const long record = chosen.record;
    // References count within one client's ledger entries, so those kept for another client would
    // point at the wrong payments.
    if (record != state.clientRecord) {
      state.clientRecord = record;
      state.references = ReferenceState{};
    }
    frame.writeHighlightAt(327, chosen.client.clientName());
    frame.writeHighlightAt(427, chosen.client.reDescription());
    showReference(frame, state.references.current);
    if (choosePayment(frame, files, state, list) == ReferenceEnd::Finished) return true;
  }
}

}  // namespace

void vxrevpym(Frame& frame) {
  recoverJournal(frame.context().dataPath, &frame, "vxrevpym");
  VerificationList list(frame.context(), &frame);
  ReverseState state;
  while (pass(frame, state, list)) {
  }
  offerVerificationList(frame, list);
  frame.returnToMenu();
}

}  // namespace korva::reverse
