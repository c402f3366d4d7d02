// The client rate maintenance: one client cycle after another (client, 24 slots,
// confirmation, save), and the organize when the operator leaves.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/amount.h"
#include "base/text.h"
#include "data/fileset.h"
#include "data/operations.h"
#include "data/sysio.h"
#include "data/transaction.h"
#include "lookup/client_lookup.h"
#include "rates.h"
#include "runtime/editor.h"

namespace korva::rates {

namespace {

// Lets an operator pick a client and edit that client's rate slots on one screen, then writes the
// whole record back in a transaction. run() opens the file set for each client and closes it
// again; in between, clientCycle() looks the client up, loads or clears record_, shows it and
// hands over to editSlots(). Edits stay in record_ until confirm() gives 0 and save() writes them,
// so backing out leaves the rate file as it was. Screen positions read as row times 100 plus
// column.
constexpr int kHintPos = 2325;
constexpr int kOkPos = 2100;
constexpr int kSlots = clientrate::kSlots;

int slotPos(int i) {
  return i <= 12 ? (i + 7) * 100 + 1 : (i - 5) * 100 + 41;
}

void showHint(Frame& frame) {
  frame.setNormal();
  frame.writeAt(kHintPos, "F3 - Back up, F4 - Advance" + blanks(10));
}
void clearHint(Frame& frame) {
  frame.writeAt(kHintPos, blanks(35));
}

Field rateField(int pos, long long rate) {
  Field f;
  f.fieldPos = pos;
  f.fieldType = "AD";
  f.fieldFormat = 7.2;
  f.fieldValue = std::to_string(rate);  // implied decimals
  return f;
}

Field timekeeperField(int pos, const std::string& text) {
  Field f;
  f.fieldPos = pos;
  f.fieldType = "A";
  f.fieldFormat = 3;
  f.fieldValue = text;
  return f;
}

std::string threeDigits(long n) {
  const std::string d = std::to_string(n);
  return d.size() >= 3 ? d : std::string(3 - d.size(), '0') + d;
}

// Initials: apart from blanks, a character below "." or above "9", or a "/".
bool isInitials(std::string_view text) {
  // "/" lies between "." and "9" in the character order, so the range test alone would take it for
  // part of a number.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c != ' ' && (c < '.' || c > '9' || c == '/'); });
}

class Maintenance {
 public:
  explicit Maintenance(Frame& frame) : frame_(frame), ctx_(frame.context()) {}

  void run() {
    bool first = true;
    for (;;) {
      FileSet files = openFileSet(ctx_.dataPath,
                                  {FileId::Timekeeper, FileId::ClientRate, FileId::ClientKey,
                                   FileId::Client, FileId::NameKey, FileId::TimekeeperKey},
                                  Access::ReadWrite, &frame_);
      // The file set is local to this pass and files_ only points at it, so the pointer is reset
      // on both ways out; the helpers that use it work only during a cycle.
      files_ = &files;
      if (!clientCycle(first)) {
        files.closeAll();
        files_ = nullptr;
        return;
      }
      first = false;
      files.closeAll();
      files_ = nullptr;
    }
  }

 private:
  RecordFile& rates() { return files_->file(FileId::ClientRate); }
  long sortedRateCount() {
    // Record 1 is the header that holds the count; an empty file has none to read.
    if (rates().recordCount() == 0) return 0;
    return ClientRateRecord(rates().read(1)).sortedRateCount();
  }

  void drawScreen() {
    frame_.clearScreen();
    drawTitleBox(frame_, "< ADD/CHANGE/DELETE " + ctx_.clientLabel + " RATE >");
    frame_.setNormal();
    frame_.writeAt(300, ctx_.clientLabel + ":");
  }

  // False when the operator ended the maintenance.
  bool clientCycle(bool first) {
    drawScreen();
    std::optional<long long> typed;
    if (first && ctx_.lastClientNumber >= 1) {
      typed = static_cast<long long>(ctx_.lastClientNumber);
      frame_.context().lastClientNumber = 0;
    }
    bool entryMark = false;
    LookUpResult chosen;
    for (;;) {
      chosen = lookUpClient(frame_, *files_, lookUp_, entryMark, typed);
      typed.reset();
      if (chosen.flow == Flow::Escape) return false;
      if (chosen.flow == Flow::Next) break;
      entryMark = false;  // back-up, or escape cancelled: the field is asked again
    }
    client_ = chosen.client;
    frame_.writeHighlightAt(327, client_.clientName());
    frame_.writeHighlightAt(427, client_.reDescription());

    const long sorted = sortedRateCount();
    found_ = findRateRecord(rates(), sorted, client_.clientNumber());
    record_ = found_ != 0 ? ClientRateRecord(rates().read(found_)) : emptyRecord();
    loaded_ = record_;
    showSlots();
    if (!editSlots()) return true;  // abandoned: next cycle
    save();
    return true;
  }

  void showSlots() {
    frame_.setNormal();
    const std::string& label = ctx_.timekeeperLabel;
    auto heading = [&](int end, int ratePos) {
      // The label ends at `end` but starts no further left than 600. In the left column 8 letters
      // run from 602 to 609, while 12 letters start at 600 and lose the last 2.
      const int start = std::max(600, end - static_cast<int>(label.size()) + 1);
      frame_.writeAt(start, label.substr(0, static_cast<std::size_t>(end - start + 1)));
      frame_.writeAt(ratePos, "RATE");
    };
    heading(609, 613);
    heading(649, 653);
    for (int i = 1; i <= kSlots; ++i) {
      const int p = slotPos(i);
      frame_.setNormal();
      frame_.writeAt(p, padLeft(std::to_string(i), 2) + ":");
      if (record_.slotEmpty(i)) continue;
      frame_.writeHighlightAt(p + 4, record_.slotTimekeeper(i));
      const long n = static_cast<long>(basicVal(record_.slotTimekeeper(i)));
      if (n != 0) {
        showName(p, n);
        Field r = rateField(p + 9, record_.slotRate(i));
        showField(frame_, r, false);
      }
    }
  }

  void showName(int p, long n) {
    std::string name;
    if (n >= 1 && files_->file(FileId::Timekeeper).holds(n))
      name = readTimekeeper(*files_, static_cast<int>(n)).name;
    if (!name.empty() && name[0] == '*') name.clear();
    frame_.writeHighlightAt(p + 17, padRight(name.substr(0, 20), 20));
  }
  // The beep that goes with it comes from the refusal.
  void showMessage(int p, const char* message) {
    frame_.writeHighlightAt(p + 17, padRight(message, 20));
  }

  enum class Check { Rejected, Accepted, Cleared };

  // Another slot holding timekeeper n.
  bool duplicate(int slot, long n) {
    // Numbers are compared, not texts, so "7  " and "007" count as the same timekeeper.
    for (int i = 1; i <= kSlots; ++i)
      if (i != slot && !record_.slotEmpty(i) &&
          static_cast<long>(basicVal(record_.slotTimekeeper(i))) == n)
        return true;
    return false;
  }

  // Checks the slot's text (normalised); `step` is 1 for F4, 2 for F3, 0 otherwise.
  Check checkTimekeeper(int slot, std::string& text, int step) {
    const int p = slotPos(slot);
    const int highest = ctx_.highestTimekeeper;
    if (isInitials(text)) {
      const auto t = findTimekeeperByInitials(*files_, text);
      if (!t) {
        showMessage(p, "NOT ON FILE");
        return Check::Rejected;
      }
      text = threeDigits(*t);
      frame_.writeHighlightAt(p + 4, text);
    }
    long n = static_cast<long>(basicVal(text));
    // Without a step the first pass decides. With one, the loop passes over numbers another slot
    // holds and numbers the file holds but timekeeperOnFile() refuses: F4 from "004", with 5 in
    // another slot and 6 refused, stops at 7 if that is on file. A number in range that the file
    // does not hold ends the paging with a rejection.
    for (;;) {
      if (step == 1 && n <= highest) {
        ++n;
        text = threeDigits(n);
      } else if (step == 2 && n >= 1) {
        --n;
        text = n == 0 ? "   " : threeDigits(n);
      }
      // Paging down from 1 gives a blank text and a rejection, hence the bell; without a step,
      // blank or zero means the operator cleared the slot.
      if (n == 0) {
        frame_.writeAt(p + 17, blanks(20));
        return step == 0 ? Check::Cleared : Check::Rejected;
      }
      if (duplicate(slot, n)) {
        if (step != 0) continue;
        showMessage(p, "DUPLICATE");
        return Check::Rejected;
      }
      if (n < 1 || n > highest || !timekeeperOnFile(*files_, static_cast<int>(n), highest)) {
        const bool deleted = n >= 1 && n <= highest && files_->file(FileId::Timekeeper).holds(n);
        if (step != 0 && deleted) continue;
        showMessage(p, "NOT ON FILE");
        return Check::Rejected;
      }
      showName(p, n);
      return Check::Accepted;
    }
  }

  // The slots from slot 1; false when the operator backed out of slot 1.
  bool editSlots(int start = 1) {
    int s = start;
    for (;;) {
      // s runs from 0 to kSlots + 1: 0 means backed out of slot 1, kSlots + 1 means the
      // confirmation is due.
      if (s < 1) return false;
      if (s > kSlots) {
        const int next = confirm();
        if (next == 0) return true;
        s = next;
        continue;
      }
      const int p = slotPos(s);
      showHint(frame_);
      Field f = timekeeperField(p + 4, record_.slotTimekeeper(s));
      f.allowEscape = true;
      f.allowPageKeys = true;
      editField(frame_, f);
      const bool escaped = frame_.escape;
      const int step = f.pageKey;
      std::string text = padRight(f.fieldValue, 3);
      // Nothing typed in an empty slot moves on at once. The 28 blanks from p + 9 reach p + 36,
      // the end of the name, and so wipe an old message too.
      if (rtrim(text).empty() && record_.slotEmpty(s) && step == 0 && !escaped && !f.backUp) {
        frame_.writeAt(p + 9, blanks(28));
        ++s;
        continue;
      }
      // "7" becomes "007" and "0" becomes three blanks; initials such as "ABC" have the value 0
      // but no leading zero, and go to checkTimekeeper() unchanged.
      const double value = basicVal(text);
      if (value == 0 && text[0] == '0') {
        text = "   ";
      } else if (value != 0) {
        text = threeDigits(static_cast<long>(value));
      }
      frame_.writeHighlightAt(p + 4, text);
      const Check check = checkTimekeeper(s, text, step);
      // Stored even when rejected, so that the field comes up with it again and the next F3 or F4
      // goes on from there. The slot is asked until a check passes, which keeps rejected text out
      // of save().
      record_.setText(clientrate::slotTimekeeper(s), 3, text);
      frame_.writeHighlightAt(p + 4, text);
      if (check == Check::Rejected) {
        frame_.bell();
        continue;
      }
      if (step != 0) continue;
      // Back-up and escape count only after the check has passed. Escape goes straight to the
      // confirmation and leaves the later slots as they are.
      if (f.backUp) {
        --s;
        continue;
      }
      if (escaped) {
        s = kSlots + 1;
        continue;
      }
      clearHint(frame_);
      if (record_.slotEmpty(s)) {
        // Three blanks with a zero rate is the form of empty slot that the organize packs away.
        record_.setWholeSingle(clientrate::slotRate(s), 0);
        frame_.writeAt(p + 9, blanks(7));
        ++s;
        continue;
      }
      Field r = rateField(p + 9, record_.slotRate(s));
      editField(frame_, r);
      if (r.backUp) continue;  // the timekeeper of the same slot
      record_.setWholeSingle(clientrate::slotRate(s), r.fieldNumber);
      ++s;
    }
  }

  // 0 to save, otherwise the slot to go on with.
  int confirm() {
    clearHint(frame_);
    for (;;) {
      std::string answer;
      // Back goes to the last slot; an answer other than Y starts again at slot 1 with the edits
      // kept.
      const Flow f = askLetter(frame_, kOkPos, "OK? (Y/N):", 0, answer, "YN");
      if (f == Flow::Back) {
        frame_.writeAt(kOkPos, blanks(12));
        return kSlots;
      }
      frame_.writeAt(kOkPos, blanks(12));
      return answer == "Y" ? 0 : 1;
    }
  }

  static ClientRateRecord emptyRecord() {
    ClientRateRecord r;
    r.clearAll();
    return r;
  }

  static bool sameSlot(const ClientRateRecord& a, const ClientRateRecord& b, int i) {
    return std::equal(a.data() + clientrate::slotTimekeeper(i),
                      a.data() + clientrate::slotTimekeeper(i) + clientrate::kSlotSize,
                      b.data() + clientrate::slotTimekeeper(i));
  }

  // The client's record as it stands under the lock, with the slots this operator
  // changed (those that differ from the record as it was shown) written into it:
  // a slot another station changed meanwhile keeps that change. Where that leaves
  // a timekeeper in two slots, the slot this operator set holds it and the other
  // is emptied.
  ClientRateRecord merged(ClientRateRecord stored) const {
    std::vector<int> changed;
    for (int i = 1; i <= kSlots; ++i)
      if (!sameSlot(record_, loaded_, i)) {
        std::copy_n(record_.data() + clientrate::slotTimekeeper(i), clientrate::kSlotSize,
                    stored.data() + clientrate::slotTimekeeper(i));
        changed.push_back(i);
      }
    for (int i : changed) {
      if (stored.slotEmpty(i)) continue;
      const double n = basicVal(stored.slotTimekeeper(i));
      for (int j = 1; j <= kSlots; ++j)
        if (std::find(changed.begin(), changed.end(), j) == changed.end() && !stored.slotEmpty(j) &&
            basicVal(stored.slotTimekeeper(j)) == n)
          stored.setSlot(j, 0, 0);
    }
    stored.setRateClientNumber(client_.clientNumber());
    return stored;
  }

  void save() {
    Transaction tx(*files_, "vxclrate", found_ != 0 ? "change client rates" : "add client rates");
    RecordFile& f = rates();
    // Found again under the lock: another station's organize may have moved it, or
    // its maintenance added it.
    long n = findRateRecord(f, sortedRateCount(), client_.clientNumber());
    const ClientRateRecord record = merged(n != 0 ? ClientRateRecord(f.read(n)) : emptyRecord());
    if (n == 0) {
      if (f.recordCount() == 0) {
        ClientRateRecord header;
        header.setSortedRateCount(0);
        f.write(1, header);
      }
      n = f.recordCount() + 1;
    }
    f.write(n, record);
    tx.fact("client", amountFigure(client_.clientNumber(), ctx_.clientNumberDecimals()));
    tx.fact("record", std::to_string(n));
    tx.commit();
  }

  Frame& frame_;
  const MenuContext& ctx_;
  FileSet* files_ = nullptr;
  ClientLookUp lookUp_;
  ClientRecord client_;
  ClientRateRecord record_;  // as the operator edits it
  ClientRateRecord loaded_;  // as it was read before the edits
  long found_ = 0;
};

}  // namespace

// Order matters: the journal is recovered before run() opens any file, and run() has closed its
// files before the organize replaces the rate file.
void maintenance(Frame& frame) {
  recoverJournal(frame.context().dataPath, &frame);
  Maintenance(frame).run();
  organizeRateFile(frame);
  frame.returnToMenu();
}

void createRateFileWhenMissing(Frame& frame) {
  const std::string& dataPath = frame.context().dataPath;
  const std::string path = dataFileName(dataPath, FileId::ClientRate);
  if (::access(path.c_str(), F_OK) == 0) return;
  FileSet files(dataPath, &frame);
  Transaction tx(files, "vxclrate", "create client rate file");
  const bool created = withRetry(&frame, [&] {
    bool made = false;  // false: another station was first
    const int fd = sysio::openOrCreate(path, O_WRONLY, 0666, &made);
    if (fd < 0)
      throw IoError(errorCodeFromErrno(errno, false),
                    "qzclrate.dta cannot be created: " + std::string(std::strerror(errno)));
    ::close(fd);
    return made;
  });
  if (created) {
    files.open(FileId::ClientRate, Access::ReadWrite);
    ClientRateRecord header;
    header.setSortedRateCount(0);
    files.file(FileId::ClientRate).write(1, header);
  }
  tx.commit();
}

void vxclrate(Frame& frame) {
  createRateFileWhenMissing(frame);
  if (frame.context().functionNumber == 2)
    rateReport(frame);
  else
    maintenance(frame);
}

}  // namespace korva::rates
