// The client look-up field: the ask / search or step / show loop over the field
// editor and the client searches.
#include "lookup/client_lookup.h"

#include <algorithm>

#include "base/text.h"
#include "data/chain.h"

namespace korva {

namespace {

constexpr int kHintPos = 2325;
constexpr int kFieldPos = 313;
constexpr int kNamePos = 327;
constexpr int kNumberPos = 360;
constexpr int kRePos = 427;
// The width is the gap between kNamePos and kNumberPos (360 - 327), so a long name is cut before
// it reaches the number.
constexpr std::size_t kShownNameWidth = 33;
constexpr std::size_t kSearchLength = 8;

// A deleted client keeps its record and its chain links, so searches and steps can land on one and
// must test for it.
bool deleted(const ClientRecord& c) {
  return c.primaryTimekeeper() <= 0;
}

std::size_t nextOffset(ChainOrder order, bool forward) {
  if (order == ChainOrder::Number) return forward ? client::kNumberNext : client::kNumberPrev;
  return forward ? client::kNameNext : client::kNamePrev;
}

// The last client of a chain: from the index's last entry forwards to the chain's end
// (clients added after the index was built follow it in the chain).
long lastClient(FileSet& files, ChainOrder order) {
  const IndexId index = order == ChainOrder::Number ? IndexId::Number : IndexId::Name;
  const long count = indexKeyCount(files, index);
  // With an empty index there is no entry to start from; 0 then becomes the position, and step()
  // finds nothing from it.
  if (count <= 0) return 0;
  ChainWalk walk(files.file(FileId::Client), readIndexEntry(files, index, count).record,
                 nextOffset(order, true));
  ClientRecord c;
  long last = 0;
  while (walk.next(c)) last = walk.recordNumber();
  return last;
}

struct Found {
  long record = 0;  // 0 = none
  ClientRecord client;
};

// Every search and step leaves the position where it stopped and records whether it
// found a client, before any deleted or name test.
class Searcher {
 public:
  Searcher(FileSet& files, ClientLookUp& state) : files_(files), s_(state) {}

  // The position moves to wherever the search landed even on a mismatch, so a following page key
  // goes on from there. A deleted client still counts as found here; the caller tests for that.
  Found byNumber(long long target) {
    Found f;
    const long r = positionByNumber(files_, target);
    if (r == 0) return stopAtEnd(ChainOrder::Number);
    s_.position = r;
    ClientRecord c = files_.readClient(r);
    s_.lastFound = c.clientNumber() == target;
    if (s_.lastFound) f = {r, std::move(c)};
    return f;
  }

  // A prefix match: "SMI" finds a client sorted as "SMITH".
  Found byName(const std::string& search) {
    Found f;
    const long r = positionByName(files_, search);
    if (r == 0) return stopAtEnd(ChainOrder::Name);
    s_.position = r;
    ClientRecord c = files_.readClient(r);
    s_.lastFound = c.sortName().compare(0, search.size(), search) == 0;
    if (s_.lastFound) f = {r, std::move(c)};
    return f;
  }

  // One step, repeated over deleted clients; each repeat is a step of its own.
  Found step(ChainOrder order, bool forward) {
    long first = s_.position;
    // After a hit the step starts at the neighbour, because the client at the position has been
    // seen. After a miss the client at the position is itself the first candidate. So advancing
    // past the last client reports the end and clears lastFound, and backing up then shows that
    // last client again instead of skipping it.
    if (s_.lastFound && first != 0)
      first = forward ? nextClient(files_, order, first) : previousClient(files_, order, first);
    if (first == 0) {
      s_.lastFound = false;
      return {};
    }
    ChainWalk walk(files_.file(FileId::Client), first, nextOffset(order, forward));
    ClientRecord c;
    while (walk.next(c)) {
      s_.position = walk.recordNumber();
      s_.lastFound = true;
      if (!deleted(c)) return {s_.position, std::move(c)};
    }
    // The walk ran out over deleted clients. The position stays on the last one visited, where a
    // step the other way begins.
    s_.lastFound = false;
    return {};
  }

 private:
  Found stopAtEnd(ChainOrder order) {
    s_.position = lastClient(files_, order);
    s_.lastFound = false;
    return {};
  }

  FileSet& files_;
  ClientLookUp& s_;
};

// Upper case by subtracting 32 from every code above 96, then cut to the search length:
// "smithsonian" becomes "SMITHSON". The cast makes bytes above 127 compare as large values where
// char is signed.
std::string searchText(std::string_view text) {
  std::string s(rtrim(text));
  for (char& c : s)
    if (static_cast<unsigned char>(c) > 96) c = static_cast<char>(c - 32);
  if (s.size() > kSearchLength) s.resize(kSearchLength);
  return s;
}

// The blanks follow the message directly, so blankCount depends on its length: 11 + 40 and 13 + 38
// both overwrite 51 characters of the old name and number.
void showMessage(Frame& frame, std::string_view message, std::size_t blankCount) {
  frame.locateCode(kNamePos);
  frame.setHighlight();
  frame.write(message);
  frame.bell();
  frame.write(blanks(blankCount));
  frame.writeAt(kRePos, blanks(50));
  frame.setNormal();
}

void notOnFile(Frame& frame) {
  showMessage(frame, "NOT ON FILE", 40);
}
void endOfSearch(Frame& frame) {
  showMessage(frame, "END OF SEARCH", 38);
}

Field numberField(const Frame& frame, int pos, std::string value) {
  Field f;
  f.fieldPos = pos;
  f.fieldType = "D";
  f.fieldFormat = frame.context().clientNumberFormat;
  f.fieldValue = std::move(value);
  return f;
}

// The chosen or stepped number becomes the field's text.
void takeNumber(Frame& frame, ClientLookUp& s, const ClientRecord& c) {
  s.text = padRight(formatClientNumber(frame, c.clientNumber()), kLookUpFieldWidth);
  frame.writeHighlightAt(kFieldPos, s.text);
}

// The number gets its own place in name order, where the field still holds the typed name; in
// number order takeNumber has already put it in the field.
void display(Frame& frame, const ClientRecord& c, bool withNumber) {
  frame.writeHighlightAt(kNamePos, c.clientName().substr(0, kShownNameWidth));
  if (withNumber) {
    Field f = numberField(frame, kNumberPos, std::to_string(c.clientNumber()));
    showField(frame, f, false);
  }
  frame.writeHighlightAt(kRePos, c.reDescription());
}

}  // namespace

// Digits, points and spaces alone make a number, so "12.5" is one and "12-5" is a name. The slash
// needs its own test because it lies between '.' and '9'. Blank text counts as a number.
bool isClientNameText(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char ch) { return ch != ' ' && (ch < '.' || ch > '9' || ch == '/'); });
}

// The point takes one place of the width: with width 6 and 2 decimals, "123.45" fits but "1234"
// does not, as 6 - 2 - 1 leaves 3 digits before the point.
bool fitsClientNumberFormat(std::string_view text, double clientNumberFormat) {
  const auto [width, decimals] = splitFormat(clientNumberFormat);
  const std::string_view t = rtrim(text);
  const auto point = t.find('.');
  const std::size_t before = point == std::string_view::npos ? t.size() : point;
  const std::size_t after = point == std::string_view::npos ? 0 : t.size() - point - 1;
  const int allowedBefore = decimals > 0 ? width - decimals - 1 : width;
  return after <= static_cast<std::size_t>(decimals) &&
         before <= static_cast<std::size_t>(std::max(allowedBefore, 0));
}

// The text is what showField leaves in the field's value, which is why formatting needs the frame.
std::string formatClientNumber(Frame& frame, long long clientNumber) {
  Field f = numberField(frame, kFieldPos, std::to_string(clientNumber));
  f.hideInitial = true;
  showField(frame, f, true);  // implied decimals, not drawn
  frame.setNormal();
  return f.fieldValue;
}

LookUpResult lookUpClient(Frame& frame, FileSet& files, ClientLookUp& s, bool& entryMark,
                          std::optional<long long> typedNumber) {
  // Done once per state; later calls go on from where the last search or step stopped.
  if (!s.positioned) {
    s.position = readIndexEntry(files, IndexId::Number, 1).record;
    s.positioned = true;
  }
  const bool reverse = s.variant == LookUpVariant::ReversePayment;
  Searcher search(files, s);

  frame.setNormal();
  frame.writeAt(kHintPos, "F3 - Back up, F4 - Advance" + blanks(10));
  // True while `current` is on display and Enter on a name may take it; each failed search or step
  // clears it.
  bool shown = false;
  Found current;

  for (;;) {
    bool isName = false;
    bool enter = true;
    bool forward = true;
    long long number = 0;
    std::string name;

    if (typedNumber) {
      number = *typedNumber;
      // Used for one round, so a number not on file leads to the field and not to the same search
      // again.
      typedNumber.reset();
      s.text = padRight(formatClientNumber(frame, number), kLookUpFieldWidth);
      frame.writeHighlightAt(kFieldPos, s.text);
      entryMark = true;
      if (reverse) frame.context().lastClientNumber = 0;
    } else {
      Field f;
      f.fieldPos = kFieldPos;
      f.fieldType = "A";
      f.fieldFormat = kLookUpFieldWidth;
      f.fieldValue = s.text;
      f.allowEscape = true;
      f.allowPageKeys = true;
      editField(frame, f);

      if (frame.escape) {
        frame.writeAt(kFieldPos, blanks(kLookUpFieldWidth));
        frame.writeHighlightAt(kFieldPos, "END");
        // Two keys lead out of here, the back key and Enter; others are ignored, extended ones
        // before their code is compared.
        for (;;) {
          const Key k = frame.readKey();
          if (k.extended()) continue;
          if (k.code == frame.keys().backKey) return {Flow::Back, {}, 0};
          if (k.code == kEnterCode) return {Flow::Escape, {}, 0};
        }
      }
      if (f.backUp) {
        frame.writeAt(kFieldPos, blanks(kLookUpFieldWidth));
        if (!entryMark) continue;
        return {Flow::Back, {}, 0};
      }
      const std::string text = padRight(f.fieldValue, kLookUpFieldWidth);
      // Blank text is refused for Enter but not for a page key, which then steps in number order.
      if (f.pageKey == 0 && rtrim(text).empty()) continue;
      s.text = text;
      entryMark = true;
      if (reverse) frame.context().lastClientNumber = 0;

      // With a page key the text chooses the order alone; the step starts from the stored
      // position, not from the typed name or number.
      enter = f.pageKey == 0;
      forward = f.pageKey != 2;
      isName = isClientNameText(text);
      // Enter accepts the displayed client without a new search. In number order this is not
      // needed: the stepped number is in the field, and Enter looks it up below.
      if (isName && enter && shown) {
        takeNumber(frame, s, current.client);
        s.position = current.record;
        return {Flow::Next, std::move(current.client), current.record};
      }
      if (isName) {
        name = searchText(text);
      } else {
        const std::string typed(rtrim(text));
        if (!reverse && !fitsClientNumberFormat(typed, frame.context().clientNumberFormat)) {
          frame.bell();
          continue;
        }
        Field drawn = numberField(frame, kFieldPos, typed);
        drawn.buffer = drawn.fieldValue;  // read as typed
        showField(frame, drawn, false);
        s.text = padRight(drawn.fieldValue, kLookUpFieldWidth);
        number = drawn.fieldNumber;
        if (enter && number == 0) continue;
      }
    }

    const ChainOrder order = isName ? ChainOrder::Name : ChainOrder::Number;
    Found found;
    if (!enter) {
      found = search.step(order, forward);
      if (found.record == 0) {
        endOfSearch(frame);
        shown = false;
        continue;
      }
    } else if (!isName) {
      found = search.byNumber(number);
      if (found.record == 0 || deleted(found.client)) {
        notOnFile(frame);
        shown = false;
        continue;
      }
      takeNumber(frame, s, found.client);
      return {Flow::Next, std::move(found.client), found.record};
    } else {
      found = search.byName(name);
      bool nameTest = true;
      if (found.record != 0 && deleted(found.client)) {
        // A deleted client whose whole sort name was typed is reported as not on file; if just its
        // beginning was typed, the search moves on to the next client not deleted.
        if (!reverse && rtrim(found.client.sortName()) == name) {
          notOnFile(frame);
          shown = false;
          continue;
        }
        found = search.step(ChainOrder::Name, true);
        // The step may leave the names that match: from a deleted SMITH, "SMI" can reach SMYTHE.
        // That ends the search, except in the reverse payment variant, which shows the client.
        nameTest = !reverse;
      }
      if (found.record == 0 ||
          (nameTest && found.client.sortName().compare(0, name.size(), name) != 0)) {
        endOfSearch(frame);
        shown = false;
        continue;
      }
    }

    if (order == ChainOrder::Number) takeNumber(frame, s, found.client);
    display(frame, found.client, order == ChainOrder::Name);
    // Moved last, since the display above still reads the client.
    current = std::move(found);
    shown = true;
  }
}

}  // namespace korva
