// The plan of the sample firm: its timekeepers and clients.
#include <algorithm>
#include <numeric>

#include "codes.h"
#include "data/layouts.h"
#include "data/statement_options.h"
#include "model.h"
#include "names.h"

namespace korva::mkdata {

namespace {

// Builds the firm in memory before its files are written. The timekeepers come first, because the
// clients refer to them by number and take their special rates from the standard ones. The clients
// are then created in number order, given record numbers, and linked by number and by sort name;
// those links hold record numbers, so they can be made only after the numbering. Both steps draw
// from the one generator passed in, so adding, dropping or reordering a draw changes what follows
// for the same seed.
std::string initialsOf(const std::string& first, char middle, const std::string& last) {
  return std::string{first[0], middle, last[0]};
}

}  // namespace

// Staff size grows by one per 2000 clients, within 8 to 60: 10000 clients give 6 + 5 = 11. Rates
// are in hundredths: the first max(2, count / 5) timekeepers get 350.00 to 550.00 in steps of 25,
// the others 120.00 to 300.00 in steps of 10. The active list is appended to, not reset, so the
// firm must come in with an empty one.
void planTimekeepers(Firm& firm, Prng& rng, FirmShape& shape) {
  const long n = firm.options.clients;
  const int count = static_cast<int>(std::clamp(6L + n / 2000, 8L, 60L));
  // Entry 0 stays a blank placeholder: timekeeper numbers index the vector directly, and 0 in an
  // account means no timekeeper.
  firm.timekeepers.assign(static_cast<std::size_t>(count) + 1, Timekeeper{});
  std::vector<std::string> used;
  for (int t = 1; t <= count; ++t) {
    Timekeeper& tk = firm.timekeepers[static_cast<std::size_t>(t)];
    std::string first, last, initials;
    // Redraws the whole person until the initials are new. The cap turns an endless search into an
    // error if the word lists ever offer too few combinations.
    for (int attempt = 0;; ++attempt) {
      first = words::kFirstNames[static_cast<std::size_t>(
          rng.between(0, words::kFirstNames.size() - 1))];
      last =
          words::kLastNames[static_cast<std::size_t>(rng.between(0, words::kLastNames.size() - 1))];
      const char middle = static_cast<char>('A' + rng.between(0, 25));
      initials = initialsOf(first, middle, last);
      if (std::find(used.begin(), used.end(), initials) == used.end()) break;
      if (attempt > 1000) throw IoError(kErrInternal, "no free timekeeper initials");
    }
    used.push_back(initials);
    tk.name = last + ", " + first;
    tk.initials = initials;
    // Partners first: the first fifth bill at the top rates.
    tk.rate = t <= std::max(2, count / 5) ? 100 * (350 + 25 * rng.between(0, 8))
                                          : 100 * (120 + 10 * rng.between(0, 18));
  }
  // A timekeeper who left the firm a year ago: deleted, but with old fees on file.
  firm.deletedTimekeeper = std::min(4, count);
  Timekeeper& gone = firm.timekeepers[static_cast<std::size_t>(firm.deletedTimekeeper)];
  gone.deleted = true;
  gone.name = "*" + gone.name;
  // Must follow the deletion mark above, since pickActive relies on this list holding no deleted
  // timekeeper.
  for (int t = 1; t <= count; ++t)
    if (!firm.timekeepers[static_cast<std::size_t>(t)].deleted) firm.active.push_back(t);
  shape.timekeepers = count;
  shape.deletedTimekeeper = firm.deletedTimekeeper;
}

namespace {

// Drops spaces, commas and periods and stops at n letters; the result is shorter when the text has
// fewer.
std::string lettersOnly(const std::string& s, std::size_t n) {
  std::string out;
  for (char c : s)
    if (c >= 'A' && c <= 'Z' && out.size() < n) out += c;
  return out;
}

// One statement option by its code and position in the table.
void setOptionText(std::string& options, std::size_t index, const std::string& value) {
  // Table offsets count from the start of the client record, while the string holds just the
  // option bytes, hence the subtraction below.
  const StatementOption& o = kStatementOptions[index];
  std::string v = value;
  // Padding or cutting to the exact width keeps the string's length and the positions of the
  // options after it; in a field of width 2, "N" becomes "N ".
  v.resize(o.width, ' ');
  options.replace(o.offset - client::kStatementOptions, o.width, v);
}

// Chooses the billing terms and writes them twice: as fields of the account and as option text at
// the matching table position. Code that changes such a field later must rewrite its option too,
// as planAccounts does for late clients.
void planOptions(Account& a, Prng& rng) {
  a.options.assign(client::kStatementOptionsWidth, ' ');
  const int f = rng.betweenInt(1, 100);
  // Cumulative percentages: a roll of 1 to 55 gives M, 56 to 70 Q, 71 to 75 A, 76 to 83 B, 84 to
  // 91 N and 92 to 100 I.
  a.frequency = f <= 55 ? 'M' : f <= 70 ? 'Q' : f <= 75 ? 'A' : f <= 83 ? 'B' : f <= 91 ? 'N' : 'I';
  a.inactive = a.frequency == 'I';
  // An inactive client is never on progress billing, and skips the draw altogether.
  a.progress = !a.inactive && rng.chance(9);
  a.financeCharge = rng.chance(20);
  const int m = rng.betweenInt(1, 100);
  a.method = m <= 60 ? 1 : m <= 70 ? 2 : m <= 80 ? 3 : m <= 90 ? 4 : 5;
  a.feeTax = rng.chance(15) ? 1 : 0;
  a.expenseTax = rng.chance(10) ? 2 : 0;
  a.advanceTax = rng.chance(5) ? 3 : 0;
  // D, S, N: the letters of the cover statement and the past-due message.
  const char* dsn = statement_option::kLetters[statementOptionIndex(client::kOptCoverStatement)];
  setOptionText(a.options, 0, a.progress ? "Y" : "N");                                         // PB
  // Seven in ten get N; the others take one of the first two letters, D or S.
  setOptionText(a.options, 1, std::string(1, rng.chance(70) ? 'N' : dsn[rng.between(0, 1)]));  // CS
  setOptionText(a.options, 2, std::string(1, a.frequency));                                    // BF
  setOptionText(a.options, 3, rng.chance(80) ? "N" : "D");                                     // AT
  setOptionText(a.options, 4, std::string(1, dsn[rng.between(0, 2)]));                         // PD
  setOptionText(a.options, 5, a.financeCharge ? "18" : "N");                                   // FC
  setOptionText(a.options, 6, rng.chance(70) ? "Y" : "N");                                     // PI
  setOptionText(a.options, 7, std::to_string(a.feeTax));                                       // FT
  setOptionText(a.options, 8, rng.chance(80) ? "S" : "I");                                     // SI
  setOptionText(a.options, 9, std::to_string(a.expenseTax));                                   // ET
  setOptionText(a.options, 10, std::to_string(a.method));                                      // PA
  setOptionText(a.options, 11, std::to_string(a.advanceTax));                                  // AT
  // The numeric positions used here are tied to the option table; this stops the build if the fee
  // date option moves.
  static_assert(statement_option::kPrintFeeDates == 12);
  const bool feeDates = rng.chance(75);
  setOptionText(a.options, 12, feeDates ? "Y" : "N");        // FD
  setOptionText(a.options, 13, "N");                         // CC
  setOptionText(a.options, 14, rng.chance(95) ? "B" : "N");  // BN
  setOptionText(a.options, 15, "N");                         // TI
  setOptionText(a.options, 16, rng.chance(85) ? "N" : "Y");  // BT
  // Format codes are letters the options form accepts; a paragraph format "T" goes
  // only with fee dates not printed.
  using namespace statement_option;
  for (std::size_t i = kFeeFormat; i < kStatementOptionCount; ++i) {
    // A copy, so that removing T does not touch the shared table. The draw below needs at least
    // one letter left.
    std::string letters = kLetters[i];
    if (i == kParagraphFormat && feeDates) std::erase(letters, 'T');
    setOptionText(a.options, i,
                  std::string(1, letters[static_cast<std::size_t>(
                                     rng.between(0, static_cast<long long>(letters.size()) - 1))]));
  }
}

}  // namespace

// Needs planTimekeepers to have run: the draw cannot work on an empty list.
int pickActive(const Firm& firm, Prng& rng) {
  return firm.active[static_cast<std::size_t>(
      rng.between(0, static_cast<long long>(firm.active.size()) - 1))];
}

// Creates the accounts, picks the late ones, numbers the records, links both chains and sets
// special rates last. An account's position in the vector is its rank by client number, and the
// number chain depends on that.
void planAccounts(Firm& firm, Prng& rng, FirmShape& shape) {
  const long n = firm.options.clients;
  // Client numbers: 7 characters with 2 decimals hold 100.00 .. 9999.99. Large firms
  // need more matters per client number to fit.
  const long scale = std::max(1L, (n + 11999) / 12000);
  long base = 100;
  long made = 0;
  firm.accounts.reserve(static_cast<std::size_t>(n));
  while (made < n) {
    const int d = rng.betweenInt(1, 100);
    long matters = (d <= 60 ? 1 : d <= 85 ? 2 : d <= 95 ? 3 : 4) * scale;
    // At most 99 matters, numbered 0 to 98, so the matter stays within the two decimals; the last
    // group is cut to land exactly on n.
    matters = std::min({matters, 99L, n - made});
    // Person or company, shared by all matters of the client number.
    std::string name, sortName;
    if (rng.chance(45)) {
      const std::string last = pickWord(rng, words::kLastNames);
      const std::string first = pickWord(rng, words::kFirstNames);
      name = last + ", " + first + " " + static_cast<char>('A' + rng.between(0, 25)) + ".";
      sortName = lettersOnly(last + first, 8);
    } else {
      name = pickWord(rng, words::kCompanyWords) + " " + pickWord(rng, words::kCompanyTrades) +
             " " + pickWord(rng, words::kCompanySuffixes);
      sortName = lettersOnly(name, 8);
    }
    const std::string contact =
        pickWord(rng, words::kFirstNames) + " " + pickWord(rng, words::kLastNames);
    const std::string street =
        std::to_string(rng.between(10, 9999)) + " " + pickWord(rng, words::kStreets);
    const std::string city = pickWord(rng, words::kCities);
    for (long m = 0; m < matters; ++m) {
      Account a;
      // Client 123, matter 4 is stored as 12304 and read as 123.04.
      a.number = base * 100 + m;
      a.matter = static_cast<int>(m);
      a.name = name;
      a.sortName = sortName;
      a.contact = "ATTN: " + contact;
      a.street = street;
      a.city = city;
      a.re = pickWord(rng, words::kMatters);
      planOptions(a, rng);
      const int p = rng.betweenInt(1, 100);
      // 3 in 100 have no primary timekeeper, 2 in 100 still name the deleted one, the rest get an
      // active one.
      a.primary = p <= 3 ? 0 : p <= 5 ? firm.deletedTimekeeper : pickActive(firm, rng);
      a.secondary = rng.chance(40) ? 0 : pickActive(firm, rng);
      // Half of the clients without a secondary timekeeper have the field written as empty text
      // instead of 0.
      a.secondaryBlank = a.secondary == 0 && rng.chance(50);
      a.originating = pickActive(firm, rng);
      a.zeroPadTimekeeper = rng.chance(10);
      a.category = rng.betweenInt(1, kCategories);
      a.empty = rng.chance(3);
      a.roleCodes = rng.chance(10);
      a.updateMark = rng.chance(20);
      if (a.progress) ++shape.progressClients;
      firm.accounts.push_back(std::move(a));
      ++made;
    }
    ++shape.baseClients;
    // Leave gaps between client numbers while there is room for the rest.
    const long needed = (n - made) / (scale * 16 / 10 + 1) + 1;
    base += (9999 - base > 2 * needed && rng.chance(25)) ? rng.between(2, 4) : 1;
    if (base > 9999 && made < n) throw IoError(kErrInternal, "client numbers exhausted");
  }

  // A few clients were opened last: their records are appended at the end of
  // qzclient.dta (with staleKeys after the indexes were built: they are found only
  // through the chains).
  const long late = n >= 3 ? std::max(2L, n / 500) : 0;
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::vector<char> isLate(static_cast<std::size_t>(n), 0);
  // A repeated pick is drawn again without counting. Index 0 is never picked, and with n = 3 the
  // two late accounts are exactly the other two, so the loop can end.
  for (long i = 0; i < late;) {
    const auto k = static_cast<std::size_t>(rng.between(1, n - 1));
    if (isLate[k]) continue;
    isLate[k] = 1;
    ++i;
  }
  long record = 0;
  std::vector<int> lateAccounts;
  for (std::size_t i = 0; i < order.size(); ++i) {
    Account& a = firm.accounts[i];
    if (isLate[i]) {
      a.late = true;
      // A late client must have work and be billed monthly, whatever planOptions drew, and the
      // frequency option is rewritten to agree.
      a.inactive = false;
      a.empty = false;
      a.frequency = 'M';
      setOptionText(a.options, 2, "M");
      lateAccounts.push_back(static_cast<int>(i));
    } else {
      a.record = ++record;
    }
  }
  // Late records in an order of their own (newest client numbers are not last).
  for (std::size_t i = lateAccounts.size(); i > 1; --i)
    std::swap(
        lateAccounts[i - 1],
        lateAccounts[static_cast<std::size_t>(rng.between(0, static_cast<long long>(i) - 1))]);
  // Late records continue after the regular ones: with 1000 clients, records 1 to 998 are regular
  // and 999 and 1000 late.
  for (int k : lateAccounts) firm.accounts[static_cast<std::size_t>(k)].record = ++record;
  shape.lateClients = late;

  firm.byRecord.assign(static_cast<std::size_t>(n), 0);
  for (std::size_t i = 0; i < firm.accounts.size(); ++i)
    firm.byRecord[static_cast<std::size_t>(firm.accounts[i].record - 1)] = static_cast<int>(i);

  // Number chain: the accounts are in number order.
  for (std::size_t i = 0; i < firm.accounts.size(); ++i) {
    Account& a = firm.accounts[i];
    // Links are record numbers, not vector positions, and 0 marks either end of the chain.
    a.numberPrev = i == 0 ? 0 : firm.accounts[i - 1].record;
    a.numberNext = i + 1 == firm.accounts.size() ? 0 : firm.accounts[i + 1].record;
  }
  // Name chain: by sort name, equal names by client number.
  firm.byName.resize(firm.accounts.size());
  std::iota(firm.byName.begin(), firm.byName.end(), 0);
  // The list starts in client-number order, so a stable sort is what keeps equal names in that
  // order.
  std::stable_sort(firm.byName.begin(), firm.byName.end(), [&](int x, int y) {
    return firm.accounts[static_cast<std::size_t>(x)].sortName <
           firm.accounts[static_cast<std::size_t>(y)].sortName;
  });
  for (std::size_t i = 0; i < firm.byName.size(); ++i) {
    Account& a = firm.accounts[static_cast<std::size_t>(firm.byName[i])];
    a.namePrev = i == 0 ? 0 : firm.accounts[static_cast<std::size_t>(firm.byName[i - 1])].record;
    a.nameNext = i + 1 == firm.byName.size()
                     ? 0
                     : firm.accounts[static_cast<std::size_t>(firm.byName[i + 1])].record;
  }

  // Special rates for some clients, at a discount from the standard rate.
  for (Account& a : firm.accounts) {
    // Client 100.00 passes whatever the roll, unless it is empty. The roll comes first, so it is
    // drawn for that client too.
    if (a.empty || !(rng.chance(15) || a.number == 10000)) continue;
    std::vector<int> tks;
    // The deleted timekeeper gets no special rate, and nobody is listed twice; a duplicate among
    // the extra picks is dropped, not replaced.
    if (a.primary > 0 && a.primary != firm.deletedTimekeeper) tks.push_back(a.primary);
    if (a.secondary > 0 && a.secondary != a.primary) tks.push_back(a.secondary);
    const int extra = rng.betweenInt(0, 2);
    for (int i = 0; i < extra; ++i) {
      const int t = pickActive(firm, rng);
      if (std::find(tks.begin(), tks.end(), t) == tks.end()) tks.push_back(t);
    }
    for (int t : tks) {
      const long long standard = firm.timekeepers[static_cast<std::size_t>(t)].rate;
      // 80 to 95 percent of the standard rate, rounded down to a multiple of 5.00: 35000 at 83
      // percent is 29050, stored as 29000.
      a.rates.emplace_back(t, standard * rng.between(80, 95) / 100 / 500 * 500);
    }
  }
}

}  // namespace korva::mkdata
