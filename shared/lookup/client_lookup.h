// The client look-up field: one 12-character field at 313 in which the user types a
// client number or the beginning of a client's sort name, or leafs through the
// clients with F3 (back) and F4 (advance) in number or name order. It sits above both
// the runtime (the field editor) and the data library (the searches and chains).
//
// Interface
//   ClientLookUp lookUp;                        // one per program run
//   bool entryMark = false;                     // cleared whenever the caller (re)starts
//                                               //   the screen that holds the field
//   LookUpResult r = lookUpClient(frame, files, lookUp, entryMark);
//     r.flow == Flow::Next    the chosen client: r.client, r.record (its record number)
//     r.flow == Flow::Back    back to the previous prompt; frame.escape is also set when
//                             the user pressed escape and then the back key ("END" shown)
//     r.flow == Flow::Escape  escape confirmed with Enter ("END" shown); frame.escape set
//
//   `files` must have "qzclient.dta", "qzclient.key" and "qzname.key" open. The caller
//   draws its own label (for example clientLabel + ":" at 300) before the call.
//   `typedNumber`, when given, is taken as a client number (stored form) typed and
//   ended with Enter on the first ask of this call.
//
// Screen: 2325 key hint; 313 the field; 327 client name or message ("NOT ON FILE",
// "END OF SEARCH"); 360 client number after a name search or name step; 427 the
// client's reDescription.
//
// State of the run (ClientLookUp): the text last entered or the number last shown in
// the field, the current position (one client record shared by both orders; first the
// client of the first entry of "qzclient.key") and whether the last search or step
// found a client. F4 after a search that found nothing shows the client at which the
// search stopped; after one that found a client, its neighbour.
//
// A client whose primaryTimekeeper is not above 0 counts as deleted: steps pass over
// it, an Enter number search reports "NOT ON FILE", and an Enter name search reports
// "NOT ON FILE" when its sort name is exactly the typed name, otherwise moves on to
// the next client in name order (which must still begin with the typed name).
//
// The reverse-payment variant (LookUpVariant::ReversePayment): no check of the typed
// number against clientNumberFormat (extra decimals are rounded), a deleted client
// found by a name search is always passed over to the next client in name order,
// shown whatever its sort name, and every entry sets the menu context's
// lastClientNumber to 0.
//
// Nothing is written to any file. Damaged chains travel as DataError to the
// program's error trap.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/fileset.h"
#include "data/layouts.h"
#include "runtime/editor.h"
#include "runtime/frame.h"

namespace korva {

enum class LookUpVariant { Standard, ReversePayment };

inline constexpr int kLookUpFieldWidth = 12;

struct ClientLookUp {
  explicit ClientLookUp(LookUpVariant v = LookUpVariant::Standard) : variant(v) {}

  LookUpVariant variant;
  std::string text = std::string(kLookUpFieldWidth, ' ');
  long position = 0;
  bool positioned = false;  // position taken from the first index entry yet
  bool lastFound = false;
};

struct LookUpResult {
  Flow flow = Flow::Next;
  ClientRecord client;
  long record = 0;
};

LookUpResult lookUpClient(Frame& frame, FileSet& files, ClientLookUp& state, bool& entryMark,
                          std::optional<long long> typedNumber = std::nullopt);

// Whether a typed text is searched as a name: apart from blanks it holds a character
// below "." or above "9", or a "/". Anything else (digits, ".", blanks) is a number.
bool isClientNameText(std::string_view text);

// Whether a number text (trailing blanks cut) fits the client-number format: no more
// characters after the point than its decimals, and no more before it than the width
// less the decimals and the point (the whole width without decimals).
bool fitsClientNumberFormat(std::string_view text, double clientNumberFormat);

// A stored client number as the field editor shows it in the client-number format
// (12301 with 7.2 gives " 123.01"), right-aligned in the format's width.
std::string formatClientNumber(Frame& frame, long long clientNumber);

}  // namespace korva
