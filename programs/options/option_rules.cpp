// The values each statement option accepts, and how a range stores them.
#include <cstdio>

#include "base/text.h"
#include "options.h"

namespace korva::options {

namespace {

constexpr const char* kInvalid = "INVALID STATEMENT OPTION";

// The size test comes first: it refuses an empty entry before value[0] is read, and refuses two
// letters that would each be valid alone.
bool oneOf(std::string_view value, const char* letters) {
  return value.size() == 1 && std::string_view(letters).find(value[0]) != std::string_view::npos;
}

}  // namespace

// A refusal leaves `value` as it was typed; only acceptance rewrites it. check.context must be set
// before a tax code digit is checked, because it is dereferenced there.
std::optional<std::string> checkOption(std::size_t row, std::string& value,
                                       const OptionValues& form, const CheckContext& check) {
  const std::size_t width = kStatementOptions[row].width;
  std::string v(rtrim(value));
  // In a range, blank means leave the option alone, and applyRangeOptions skips blanks
  // accordingly. For a single client a blank goes on to the ordinary rules.
  if (check.mode == Mode::Range && v.empty()) {
    value = blanks(width);
    return std::nullopt;
  }
  const auto accept = [&](std::string stored) -> std::optional<std::string> {
    value = padRight(stored, width);
    return std::nullopt;
  };
  // Rows with letters take one of them; the others have rules of their own below.
  static_assert(kLetters[kBillingFrequency] == nullptr && kLetters[kFinanceCharge] == nullptr &&
                kLetters[kFeeTax] == nullptr && kLetters[kExpenseTax] == nullptr &&
                kLetters[kAdvanceTax] == nullptr);
  // A row without letters passes this test, so it needs its own case below; the default case would
  // accept any entry for it.
  if (kLetters[row] != nullptr && !oneOf(v, kLetters[row])) return kInvalid;
  switch (row) {
    case kProgressBilling:
      // Retyping the stored value is allowed without the update mark; only a real change needs it.
      // In a range the mark differs by client, so applyRangeOptions tests it there.
      if (check.mode == Mode::Single && v != rtrim(check.storedProgressBilling) &&
          check.updateMark != "UPDATE")
        return "* You must UPDATE STATEMENTS before changing this field.";
      return accept(v);
    case kBillingFrequency:
      if (v.size() != 1 || v[0] < 'A' || v[0] > 'Z') return kInvalid;
      if (check.mode == Mode::Range && v == "I")
        return "You cannot make a range of clients INACTIVE";
      return accept(v);
    case kFinanceCharge:
      // What is stored is the text financeChargeValue returns, not the text typed.
      if (auto stored = financeChargeValue(v)) return accept(*stored);
      return kInvalid;
    case kFeeTax:
    case kExpenseTax:
    case kAdvanceTax: {
      if (v.empty()) return accept(v);
      if (v.size() != 1 || v[0] < '0' || v[0] > '9') return kInvalid;
      const MenuContext& c = *check.context;
      const std::string& flag = row == kFeeTax       ? c.feeTaxFlag
                                : row == kExpenseTax ? c.expenseTaxFlag
                                                     : c.advanceTaxFlag;
      // Code 0 is accepted whatever the flag says, since only rates 1 to 9 need the tax set up.
      // "3" for expenses with the flag at "N" gives "SYSTEM NOT CONFIGURED FOR EXPENSE SALES TAX".
      if (v[0] > '0' && flag != "Y")
        return std::string("SYSTEM NOT CONFIGURED FOR ") +
               (row == kFeeTax       ? "FEE"
                : row == kExpenseTax ? "EXPENSE"
                                     : "ADVANCE") +
               " SALES TAX";
      return accept(v);
    }
    case kPrintFeeDates:
      // The same conflict is tested from the other side under kParagraphFormat, because either
      // field may be the one entered last.
      if (v == "Y" && form[kParagraphFormat] == "T")
        return "FEE DATES CANNOT BE PRINTED IF PARAGRAPH FORMAT IS SET TO 'T'";
      return accept(v);
    case kParagraphFormat:
      if (v == "T" && form[kPrintFeeDates] == "Y")
        return "PARAGRAPH FORMAT CANNOT BE SET TO 'T' IF PRINTING DATES ON FEES";
      return accept(v);
    default:
      return accept(v);
  }
}

// The normal results are all 12 characters long, so a new text covers the old one. A rate of
// 0.0825 becomes " 8.250" plus " %    ".
std::string taxRateText(const MenuContext& context, std::string_view code) {
  if (code.empty() || code[0] == ' ') return blanks(12);
  if (code[0] == '0') return "(nontaxable)";
  if (code[0] < '1' || code[0] > '9') return blanks(12);
  // The digit is the index into taxRates, and the checks above keep it between 1 and 9.
  const double rate = context.taxRates[static_cast<std::size_t>(code[0] - '0')] * 100;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6.3f", rate);
  std::string text = buf;
  if (text.size() > 6) text = "%" + text;  // PRINT USING marks a figure too wide for its field
  return text + " %    ";
}

std::array<std::string, 16> formatCodeLegend(const std::string& timekeeperLabel) {
  std::string l;
  // Only A to Z are lowered, so digits, spaces and other characters stay as they are.
  for (char c : timekeeperLabel) l += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  const std::string b5 = blanks(5);
  // The label is always in the last entry of its line, so a longer one moves no other column.
  return {"FEE: D-detail desc,total amount" + blanks(11) + "EXP/ADV: S-subtotal trans codes",
          b5 + "E-detail desc,total time & amount" + blanks(13) + "X-summary desc,total amount",
          b5 + "T-detail desc,time,total time & amount" + blanks(8) + "Y-description & amount",
          b5 + "A-detail desc,amount,total amount" + blanks(13) + "N-don't bill costs",
          b5 + "B-desc,time,amount & totals",
          b5 + "P-progress billing (desc only)" + blanks(10) + "FEE SUBTOTAL: E-" + l,
          b5 + "C-contingency (desc & time)" + blanks(27) + "T-transaction code",
          b5 + "X-summary desc,total amount" + blanks(27) + "C-category",
          b5 + "Z-summary desc,total time & amount" + blanks(20) + "N-no subtotaling",
          b5 + "N-don't bill fees",
          blanks(45) + "FEE RECAP: T-" + l,
          "PARAGRAPH FORMAT: D-date" + blanks(32) + "R-rate",
          blanks(18) + "T-total" + blanks(31) + "B-both " + l + " & rate",
          blanks(18) + "N-no paragraph format" + blanks(17) + "S-name & hours only",
          blanks(56) + "L-" + l + " level",
          blanks(56) + "N-no recap"};
}

bool rangeSelects(const RangeSelection& range, const ClientRecord& client) {
  const long long number = client.clientNumber();
  // Both ends are included: 100 to 200 takes clients 100 and 200.
  if (number < range.beginning || number > range.ending) return false;
  // A client without a primary timekeeper is left out whatever its number or frequency.
  if (client.primaryTimekeeper() == 0) return false;
  const char frequency = client.optBillingFrequency();
  if (range.frequencySelection == 1) return frequency == range.specificFrequency;
  if (range.frequencySelection == 2) return frequency != range.specificFrequency;
  return true;
}

void applyRangeOptions(const RangeSelection& range, const OptionValues& form,
                       ClientRecord& client) {
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    if (rtrim(form[i]).empty()) continue;
    if (i == kProgressBilling && client.statementUpdateMark() != "UPDATE") continue;
    // Under selection 1, rangeSelects lets an inactive client through only when 'I' itself was
    // asked for, so this is the way a range can make such clients active again.
    if (i == kBillingFrequency && client.optBillingFrequency() == 'I' &&
        range.frequencySelection != 1)
      continue;
    client.setOption(i, form[i]);
  }
}

// checkOption refuses "T" with "Y" on the form, but not "T" with print fee dates left blank. That
// blank would leave a stored "Y" in the clients, so it is turned into an explicit "N" that
// applyRangeOptions writes.
void settleFeeDates(OptionValues& form) {
  if (form[kParagraphFormat] == "T") form[kPrintFeeDates] = "N";
}

}  // namespace korva::options
