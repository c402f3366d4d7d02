// The shared date entry of every question that asks for a date.
#pragma once

#include "base/dates.h"
#include "runtime/frame.h"

namespace korva {

// Draws the date at `code` and lets the user change it (month at code, day at
// code + 3, year at code + 6). Escape only when allowEscape.
Flow enterDate(Frame& frame, int code, DateParts& date, bool allowEscape = false);

}  // namespace korva
