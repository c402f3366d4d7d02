#include "rates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "data/operations.h"
#include "data/transaction_test_support.h"
#include "runtime/editor_test_support.h"
#include "runtime/program.h"
#include "testing/firm.h"

namespace korva::rates {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kLen = 176;

// MBF numbers worked out by hand (value = 0.1mmm binary x 2^(exponent - 128)).
const Bytes kD10000{0, 0, 0, 0, 0, 0x40, 0x1C, 0x8E};
const Bytes kD12300{0, 0, 0, 0, 0, 0x30, 0x40, 0x8E};
const Bytes kS15000{0x00, 0x60, 0x6A, 0x8E};
const Bytes kS9500{0x00, 0x70, 0x14, 0x8E};
const Bytes kS8000{0x00, 0x00, 0x7A, 0x8D};
const Bytes kS0{0, 0, 0, 0};

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A rate record: the client number's bytes, then the filled slots (1-based) and empty
// ones ("   " and a zero single).
Bytes rateBytes(const Bytes& client, std::vector<std::pair<std::string, Bytes>> slots) {
  Bytes out = client;
  for (int i = 0; i < 24; ++i) {
    if (static_cast<std::size_t>(i) < slots.size() && !slots[i].first.empty()) {
      out = cat({out, text(slots[i].first), slots[i].second});
    } else {
      out = cat({out, text("   "), kS0});
    }
  }
  return out;
}
Bytes headerBytes(long count) {
  std::string c = std::to_string(count);
  return text(std::string(8 - c.size(), ' ') + c + std::string(168, ' '));
}

ClientRateRecord rate(double client, std::vector<std::pair<int, long long>> slots) {
  ClientRateRecord r;
  r.clearAll();
  r.setMbfDouble(clientrate::kClientNumber, client);
  int i = 1;
  for (const auto& [tk, amount] : slots) r.setSlot(i++, tk, amount);
  return r;
}

// Timekeepers 1 ANN ARCHER AA, 2 BOB BAKER BB, 3 deleted (CC), 4 DAN DOYLE DD, 5 EVE
// EVANS EE with their initials index; clients ADAMS 100.00 (record 1), SMITH 123.00
// (2), JONES 500.00 (3). The rate file holds SMITH (001 at 150.00, 002 at 125.50).
struct Firm {
  Firm() {
    const char* tk[][2] = {{"ANN ARCHER", "AA"},
                           {"BOB BAKER", "BB"},
                           {"*GONE", "CC"},
                           {"DAN DOYLE", "DD"},
                           {"EVE EVANS", "EE"}};
    RecordFile& keys = firm.files.file(FileId::TimekeeperKey);
    for (int n = 1; n <= 5; ++n) {
      TimekeeperRecord t;
      t.setTimekeeperName(tk[n - 1][0]);
      t.setTimekeeperInitials(tk[n - 1][1]);
      firm.files.file(FileId::Timekeeper).write(n, t);
      InitialsRecord e;
      e.setInitialsKey(tk[n - 1][1]);
      e.setInitialsRecord(n);
      keys.write(n + 1, e);
    }
    InitialsRecord header;
    header.setInitialsKeyCount(5);
    keys.write(1, header);
    client(10000, "ADAMS", "ADAMS HOLDINGS");
    client(12300, "SMITH", "SMITH & CO");
    client(50000, "JONES", "JONES LLP");
    firm.finish();
    writeRates(1, {rate(12300, {{1, 15000}, {2, 12550}})});
    firm.files.closeAll();

    context.dataPath = firm.dir.dataPath();
    context.highestTimekeeper = 5;
    context.todayDate = "031524";
    context.firmName = "BAKER & PARTNERS";
  }
  void client(long long number, const char* sort, const char* name) {
    ClientRecord c;
    c.setClientNumber(number);
    c.setSortName(sort);
    c.setClientName(name);
    c.setPrimaryTimekeeper(1);
    appendClient(firm.files, c);
  }
  void writeRates(long sorted, const std::vector<ClientRateRecord>& records) {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    ClientRateRecord h;
    h.setSortedRateCount(sorted);
    out.write(reinterpret_cast<const char*>(h.data()), kLen);
    for (const auto& r : records) out.write(reinterpret_cast<const char*>(r.data()), kLen);
  }
  std::string path() const { return firm.path(FileId::ClientRate); }
  Bytes rates() const { return testing::fileBytes(path()); }
  Bytes rateRecord(long n) const {
    const Bytes all = rates();
    if (all.size() < n * kLen) return {};
    return Bytes(all.begin() + static_cast<long>((n - 1) * kLen),
                 all.begin() + static_cast<long>(n * kLen));
  }

  testing::TestFirm firm;
  MenuContext context;
};

struct Station {
  Station(const MenuContext& ctx, std::string_view keys)
      : terminal(fieldtest::typed(keys)), frame(ctx, terminal) {}
  int run() { return runJob(frame, vxclrate, errors); }
  std::string at(std::size_t wait, int code, int count) const {
    return fieldtest::cellsAt(terminal.shown.at(wait), code, count);
  }
  fieldtest::RecordingTerminal terminal;
  Frame frame;
  std::string errors;
};

// --- Maintenance -------------------------------------------------------------------------

TEST(RateMaintenance, SlotsKeptClearedAndAddedThenOrganized) {
  Firm f;
  // SMITH: slot 1 kept, slot 2 cleared with "0", slot 3 by initials "dd" at 95.00,
  // escape in slot 4, saved; escape and Enter at the client organize and leave.
  Station s(f.context,
            "123<Enter><Enter><Enter>0<Enter>dd<Enter>95<Enter><Esc>Y<Enter><Esc><Enter>");
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
  EXPECT_EQ(f.rates(), cat({headerBytes(1),
                            rateBytes(kD12300, {{"001", kS15000}, {"", {}}, {"004", kS9500}})}));
  // Slot 3 after the initials: number and name.
  EXPECT_EQ(s.at(11, 1005, 3), "004");
  EXPECT_EQ(s.at(11, 1018, 20), "DAN DOYLE           ");
  EXPECT_EQ(s.at(11, 910, 28), std::string(28, ' '));  // slot 2 cleared
  // The audit line names the client by its number as shown.
  const std::string audit = f.firm.read("audit.log");
  EXPECT_NE(audit.find("\"facts\":{\"client\":\"123.00\",\"record\":\"2\"}"), std::string::npos)
      << audit;
}

TEST(RateMaintenance, NewRecordAppendedFoundAgainAndSorted) {
  Firm f;
  // ADAMS has no record: slot 1 "1" at 80.00, saved (appended as record 3); ADAMS
  // again shows it; back-up from slot 1 abandons; the organize puts ADAMS first.
  Station s(f.context, "100<Enter>1<Enter>80<Enter><Esc>Y<Enter>100<Enter><Left><Esc><Enter>");
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
  // Found again: slot 1 shows 001 and its rate at the wait after the client.
  EXPECT_EQ(s.at(16, 805, 12), "001    80.00");
  EXPECT_EQ(f.rates(),
            cat({headerBytes(2), rateBytes(kD10000, {{"001", kS8000}}),
                 rateBytes(kD12300, {{"001", kS15000}, {"002", Bytes{0x00, 0x18, 0x44, 0x8E}}})}));
}

TEST(RateMaintenance, RecordsLeftAfterTheSortedPartAreFoundAndKept) {
  Firm f;
  // ADAMS's record was appended by a run that ended through the error trap.
  f.writeRates(1, {rate(12300, {{1, 15000}, {2, 12550}}), rate(10000, {{1, 8000}})});
  // ADAMS shows its rates; JONES is appended after ADAMS's record, not over it.
  Station s(f.context, "100<Enter><Left>500<Enter>2<Enter>10<Enter><Esc>Y<Enter><Esc><Enter>");
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
  EXPECT_EQ(s.at(4, 805, 12), "001    80.00");
  const Bytes jones{0, 0, 0, 0, 0, 0x50, 0x43, 0x90};
  EXPECT_EQ(f.rates(),
            cat({headerBytes(3), rateBytes(kD10000, {{"001", kS8000}}),
                 rateBytes(kD12300, {{"001", kS15000}, {"002", Bytes{0x00, 0x18, 0x44, 0x8E}}}),
                 rateBytes(jones, {{"002", Bytes{0x00, 0x00, 0x7A, 0x8A}}})}));
}

TEST(RateMaintenance, DuplicateNotOnFileAndStepping) {
  Firm f;
  const Bytes before = f.rates();
  Station s(f.context,
            "123<Enter><Enter><Enter><Enter><Enter>"         // slots 1 and 2 kept
            "1<Enter><F4><F4><F4>3<Enter>zz<Enter>0<Enter>"  // slot 3
            "<Esc>N<Enter><Left><Esc><Enter>");
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
  const struct {
    std::size_t wait;
    const char* number;
    const char* message;
  } steps[] = {
      {10, "001", "DUPLICATE           "},  // timekeeper 1 is in slot 1
      {11, "004", "DAN DOYLE           "},  // F4 passes over 2 (slot 2) and 3 (deleted)
      {12, "005", "EVE EVANS           "},
      {13, "006", "NOT ON FILE         "},  // F4 past the highest timekeeper
      {15, "003", "NOT ON FILE         "},  // deleted
      {18, "zz ", "NOT ON FILE         "},  // no such initials
  };
  for (const auto& st : steps) {
    EXPECT_EQ(s.at(st.wait, 1005, 3), st.number) << st.wait;
    EXPECT_EQ(s.at(st.wait, 1018, 20), st.message) << st.wait;
  }
  EXPECT_EQ(s.terminal.bells(), 4);
  // The confirmation's "N" went back to slot 1 with slot 3 cleared; nothing was saved.
  EXPECT_EQ(s.at(23, 1005, 3), "   ");
  EXPECT_EQ(f.rates(), before);
}

// Position codes count columns from 0 here: slot i of the left half stands at row
// i + 7, column 1, so its rate ends under "RATE" at 613 as the right half's does
// under 653.
TEST(RateMaintenance, SlotsStandUnderTheirHeadings) {
  Firm f;
  ClientRateRecord smith = rate(12300, {{1, 15000}, {2, 12550}});
  smith.setSlot(13, 4, 9500);
  f.writeRates(1, {smith});
  f.context.lastClientNumber = 12300;
  Station s(f.context, "<Left><Esc><Enter>");  // slot 1 asked, backed out of
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
  const Screen& slot1 = s.terminal.shown.at(0);
  EXPECT_EQ(slot1.rowText(6), "  ATTORNEY   RATE" + std::string(25, ' ') + "ATTORNEY   RATE");
  EXPECT_EQ(slot1.rowText(8),
            "  1: 001   150.00 ANN ARCHER" + std::string(13, ' ') + "13: 004    95.00 DAN DOYLE");
  EXPECT_EQ(slot1.rowText(9), "  2: 002   125.50 BOB BAKER" + std::string(14, ' ') + "14:");
  EXPECT_EQ(slot1.rowText(19), " 12:" + std::string(37, ' ') + "24:");
}

TEST(RateMaintenance, LastClientNumberIsTakenOnce) {
  Firm f;
  f.context.lastClientNumber = 12300;
  Station s(f.context, "<Left><Esc><Enter>");  // back-up from slot 1 of SMITH
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
  EXPECT_EQ(s.at(0, 327, 10), "SMITH & CO");
  EXPECT_EQ(s.frame.context().lastClientNumber, 0);
}

// Both jobs open the rate file for random access, which creates a missing one: with its
// header alone, sortedRateCount 0 (the maintenance then organizes nothing).
TEST(RateMaintenance, BothJobsCreateAMissingRateFileWithItsHeader) {
  // The maintenance ends at Esc and Enter, the report at Esc.
  for (const auto& [function, keys] : {std::pair{1, "<Esc><Enter>"}, std::pair{2, "<Esc>"}}) {
    SCOPED_TRACE(function);
    Firm f;
    std::filesystem::remove(f.path());
    f.context.functionNumber = function;
    Station s(f.context, keys);
    EXPECT_EQ(s.run(), kExitMenu) << s.errors;
    EXPECT_EQ(s.terminal.keysLeft(), 0u);
    EXPECT_EQ(f.rates(), headerBytes(0));
  }
}

TEST(RateFile, FindsSortedAndAppendedRecords) {
  Firm f;
  f.writeRates(3, {rate(10000, {{1, 1}}), rate(12300, {{1, 1}}), rate(50000, {{1, 1}}),
                   rate(20000, {{1, 1}}), rate(12300, {{2, 1}}), rate(30000, {{1, 1}})});
  RecordFile rf(f.path(), "qzclrate.dta", kLen, Access::ReadOnly);
  const std::pair<long long, long> cases[] = {{10000, 2}, {12300, 3}, {50000, 4}, {20000, 5},
                                              {30000, 7}, {40000, 0}, {1, 0}};
  for (const auto& [client, record] : cases)
    EXPECT_EQ(findRateRecord(rf, 3, client), record) << client;
  EXPECT_EQ(firstSortedEntryFrom(rf, 3, 0), 1);
  EXPECT_EQ(firstSortedEntryFrom(rf, 3, 11000), 2);
  EXPECT_EQ(firstSortedEntryFrom(rf, 3, 50000), 3);
  EXPECT_EQ(firstSortedEntryFrom(rf, 3, 50001), 4);
  EXPECT_THROW(findRateRecord(rf, 9, 10000), DataError);
}

// --- Two stations ------------------------------------------------------------------------

// Station 1 sets SMITH's slot 3 to DAN DOYLE at 95.00 and waits at the confirmation.
// Meanwhile station 2 runs the maintenance from start to end in a process of its own.
// Then station 1 confirms and leaves. What station 2 confirmed stays:
//   - it added ADAMS, which its organize put before SMITH (SMITH moved from record 2
//     to 3), and gave SMITH EVE EVANS at 10.00 in slot 4;
//   - it gave SMITH DAN DOYLE at 50.00 in slot 4: station 1's later slot 3 holds him,
//     slot 4 is emptied, so the timekeeper stays in one slot.
TEST(RateStations, ASaveUnderTheLockWritesOnlyTheSlotsItsOperatorChanged) {
  const Bytes k12550{0x00, 0x18, 0x44, 0x8E}, k1000{0x00, 0x00, 0x7A, 0x8A};
  const struct {
    const char* other;
    Bytes rates;
  } cases[] = {
      {"100<Enter>1<Enter>80<Enter><Esc>Y<Enter>"
       "123<Enter><Enter><Enter><Enter><Enter><Enter>5<Enter>10<Enter><Esc>Y<Enter><Esc><Enter>",
       cat({headerBytes(2), rateBytes(kD10000, {{"001", kS8000}}),
            rateBytes(kD12300,
                      {{"001", kS15000}, {"002", k12550}, {"004", kS9500}, {"005", k1000}})})},
      {"123<Enter><Enter><Enter><Enter><Enter><Enter>4<Enter>50<Enter><Esc>Y<Enter><Esc><Enter>",
       cat({headerBytes(1),
            rateBytes(kD12300, {{"001", kS15000}, {"002", k12550}, {"004", kS9500}})})},
  };
  for (const auto& c : cases) {
    Firm f;
    MenuContext second = f.context;
    second.stationNumber = 2;
    int otherStatus = -1;
    fieldtest::PausingTerminal terminal(
        "123<Enter><Enter><Enter><Enter><Enter>4<Enter>95<Enter><Esc>", "Y<Enter><Esc><Enter>",
        [&] {
          otherStatus = korva::testing::inChild(fault::Plan{}, [&] {
            const HeadlessResult r = runHeadless(second, c.other, vxclrate);
            if (r.status != kExitMenu || !r.keysLeft.empty()) throw std::runtime_error(r.errors);
          });
        });
    Frame frame(f.context, terminal);
    std::string errors;
    EXPECT_EQ(runJob(frame, vxclrate, errors), kExitMenu) << errors;
    EXPECT_EQ(terminal.keysLeft(), 0u);
    EXPECT_EQ(otherStatus, 0);
    EXPECT_EQ(f.rates(), c.rates) << c.other;
  }
}

// --- Organize ----------------------------------------------------------------------------

OrganizeResult organize(Firm& f, std::string* screen = nullptr, const OrganizeLimits& limits = {}) {
  fieldtest::Session s("");
  s.frame.context() = f.context;
  const OrganizeResult r = organizeRateFile(s.frame, limits);
  if (screen) *screen = s.frame.screen().text();
  return r;
}

TEST(RateOrganize, SortsKeepsEqualClientsInOrderAndDropsRecords) {
  Firm f;
  const std::vector<ClientRateRecord> in = {
      rate(30000, {{1, 100}}),  // r2
      rate(10000, {{2, 100}}),  // r3
      rate(20000, {}),          // r4: no rates
      rate(10000, {{3, 100}}),  // r5: the same client again, after r3
      rate(0, {{1, 100}}),      // r6: client 0
      rate(150.5, {{1, 100}}),  // r7: not whole
      rate(1e12, {{1, 100}}),   // r8: above the highest client number
  };
  f.writeRates(1, in);
  // A longer leftover new file from an organize that stopped before the rename.
  std::ofstream(f.firm.path(FileId::ClientRateNew), std::ios::binary)
      << std::string(20 * kLen, 'X');
  std::string screen;
  const OrganizeResult r = organize(f, &screen);
  EXPECT_EQ(r.read, 7);
  EXPECT_EQ(r.written, 3);
  const auto bytesOf = [](const ClientRateRecord& c) { return c.bytes(); };
  EXPECT_EQ(f.rates(), cat({headerBytes(3), bytesOf(in[1]), bytesOf(in[3]), bytesOf(in[0])}));
  EXPECT_FALSE(std::filesystem::exists(f.firm.path(FileId::ClientRateNew)));
  EXPECT_FALSE(std::filesystem::exists(f.firm.path("qzclrate.dta.before")));
  // The organize's audit line names the replacement with the counts.
  const std::string audit = f.firm.read("audit.log");
  const std::size_t last = audit.rfind('\n', audit.size() - 2);
  const std::string line = audit.substr(last == std::string::npos ? 0 : last + 1);
  EXPECT_NE(line.find("\"action\":\"organize client rate file\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"facts\":{\"records read\":\"7\",\"records written\":\"3\","
                      "\"replaced\":\"qzclrate.dta by qzclrate.new\"}"),
            std::string::npos)
      << line;
  // Row 7: the file name, then the counts read and written at columns 21 and 31.
  const std::string row7 = "CLIENT RATE" + std::string(9, ' ') + "      7" + "   " + "      3";
  EXPECT_NE(screen.find(row7), std::string::npos) << screen;
}

// Runs sorted in memory and merged: whatever the sizes of the runs and buffers, the
// order is client number, then record number. With runs of one record the runs are
// [30000], [10000 r3, 10000 r5, 40000], [20000], [10000 r9, 50000, 60000], [25000] (a
// run that starts at or above the client the one before ended with continues it), so
// the merge takes equal clients from two runs. Runs after the first are kept packed
// while merged: every slot filled (r12), and a slot with blanks but a rate (r13), come
// back byte for byte.
TEST(RateOrganize, RunsOfAnySizeMergeToTheSameOrder) {
  std::vector<std::pair<int, long long>> all;
  for (int tk = 1; tk <= 24; ++tk) all.emplace_back(tk, 1000 + tk);
  ClientRateRecord oddSlot = rate(25000, {{1, 100}});
  oddSlot.setWholeSingle(clientrate::slotRate(2), 1234);
  const std::vector<ClientRateRecord> in = {
      rate(30000, {{1, 100}}),  // r2
      rate(10000, {{2, 100}}),  // r3
      rate(20000, {}),          // r4: no rates
      rate(10000, {{3, 100}}),  // r5
      rate(0, {{1, 100}}),      // r6: client 0
      rate(40000, {{4, 100}}),  // r7
      rate(20000, {{5, 100}}),  // r8
      rate(10000, {{1, 200}}),  // r9
      rate(50000, {{2, 200}}),  // r10
      rate(150.5, {{1, 100}}),  // r11: not whole
      rate(60000, all),         // r12
      oddSlot,                  // r13
  };
  const auto bytesOf = [&](int record) { return in[static_cast<std::size_t>(record - 2)].bytes(); };
  const Bytes expected = cat({headerBytes(9), bytesOf(3), bytesOf(5), bytesOf(9), bytesOf(8),
                              bytesOf(13), bytesOf(2), bytesOf(7), bytesOf(10), bytesOf(12)});
  const OrganizeLimits cases[] = {
      {1, kLen, kLen},         {2, kLen, 3 * kLen}, {3, 2 * kLen, kLen},
      {4, 5 * kLen, 7 * kLen}, {10, kLen, kLen},    {100, 3 * kLen, 100 * kLen},
  };
  for (const OrganizeLimits& limits : cases) {
    SCOPED_TRACE(limits.runRecords);
    Firm f;
    f.writeRates(0, in);
    const OrganizeResult r = organize(f, nullptr, limits);
    EXPECT_EQ(r.read, 12);
    EXPECT_EQ(r.written, 9);
    EXPECT_EQ(f.rates(), expected);
    EXPECT_FALSE(std::filesystem::exists(f.firm.path(FileId::ClientRateNew)));
    EXPECT_FALSE(std::filesystem::exists(f.firm.path("qzsort01.dta")));
  }
}

TEST(RateOrganize, EmptyFileIsLeftAsItWas) {
  for (const bool headerOnly : {true, false}) {
    Firm f;
    if (headerOnly) {
      f.writeRates(0, {});
    } else {
      std::filesystem::remove(f.path());
    }
    const Bytes before = headerOnly ? f.rates() : Bytes{};
    std::string screen;
    EXPECT_TRUE(organize(f, &screen).empty);
    EXPECT_NE(screen.find("NO RECORDS IN CLIENT RATE FILE..."), std::string::npos);
    EXPECT_EQ(std::filesystem::exists(f.path()), headerOnly);
    if (headerOnly) {
      EXPECT_EQ(f.rates(), before);
    }
  }
}

TEST(RateOrganize, AllRecordsDroppedLeavesTheHeader) {
  Firm f;
  f.writeRates(0, {rate(10000, {}), rate(0, {{1, 5}})});
  EXPECT_EQ(organize(f).written, 0);
  EXPECT_EQ(f.rates(), headerBytes(0));
}

TEST(RateOrganize, MoreThanAThousandRunsLoseNoRecord) {
  // 180,500 records with client numbers from a fixed sequence, many of them shared:
  // sorted in one run, and in 1003 runs of 180 merged through small buffers.
  constexpr long kCount = 180500;
  std::vector<ClientRateRecord> in;
  in.reserve(kCount);
  unsigned long long x = 12345;
  for (long i = 0; i < kCount; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    in.push_back(rate(static_cast<double>(1 + (x >> 33) % 50000),
                      {{1 + static_cast<int>(i % 5), i % 9000}}));
  }
  // The expected order: by client number, one client's records in their file order.
  std::vector<long> order(kCount);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
    return in[a].rateClientNumber() < in[b].rateClientNumber();
  });
  for (const OrganizeLimits& limits :
       {OrganizeLimits{}, OrganizeLimits{180, 64 * kLen, 2000 * kLen}}) {
    SCOPED_TRACE(limits.runRecords);
    Firm f;
    f.writeRates(0, in);
    EXPECT_EQ(organize(f, nullptr, limits).written, kCount);
    const Bytes all = f.rates();
    ASSERT_EQ(all.size(), (kCount + 1) * kLen);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + kLen), headerBytes(kCount));
    long mismatches = 0;
    for (long i = 0; i < kCount; ++i) {
      const Bytes& want = in[order[i]].bytes();
      if (!std::equal(want.begin(), want.end(), all.begin() + (i + 1) * static_cast<long>(kLen)))
        ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// --- Report ----------------------------------------------------------------------------

class Line {
 public:
  Line& at(int column, std::string_view t) {
    const auto start = static_cast<std::size_t>(column - 1);
    if (s_.size() < start) s_.resize(start, ' ');
    s_ += t;
    return *this;
  }
  operator std::string() const { return s_ + "\n"; }

 private:
  std::string s_;
};

struct ReportFirm : Firm {
  ReportFirm() {
    writeRates(4, {
                      rate(10000, {{1, 15000}, {2, 12550}, {3, 9500}, {4, 8000}, {5, 100}}),
                      rate(12300, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {2, 2500}}),
                      rate(40000, {{1, 15000}}),  // no such client
                      rate(50000, {}),            // no rates
                      rate(20000, {{1, 15000}}),  // appended since the organize: not listed
                  });
    context.functionNumber = 2;
  }
  std::string report(const std::string& range, const std::string& file = "OUT.TXT") {
    Station s(context, "S<Enter>" + file + "<Enter>N<Enter><Enter><Enter><Enter>" + range +
                           "Y<Enter><Enter>N<Enter>");
    EXPECT_EQ(s.run(), kExitMenu) << s.errors;
    EXPECT_EQ(s.terminal.keysLeft(), 0u);
    return testing::readFile(firm.dir.file(file));
  }
};

// The five heading lines of page `page`.
std::string pageHeading(int page) {
  const std::string heading = std::string(15 - 13, ' ') + "RATE/ATTORNEY";
  const std::string dashes = std::string(2, ' ') + std::string(13, '-');
  return std::string(Line()
                         .at(1, "DATE: 03/15/24")
                         .at(28, "KORVA CLIENT RATE REPORT")
                         .at(73, "PAGE: " + std::to_string(page))) +
         std::string(Line().at(32, "BAKER & PARTNERS")) + "\n" +
         std::string(Line().at(9, heading).at(27, heading).at(45, heading).at(63, heading)) +
         std::string(Line().at(9, dashes).at(27, dashes).at(45, dashes).at(63, dashes));
}

TEST(RateReport, ListsRatesFourToALine) {
  ReportFirm f;
  const std::string expected =
      pageHeading(1) + std::string(Line().at(1, "      100.00").at(15, "ADAMS HOLDINGS")) +
      std::string(Line()
                      .at(8, "  150.00")
                      .at(17, "001")
                      .at(21, "AA ")
                      .at(26, "  125.50")
                      .at(35, "002")
                      .at(39, "BB ")
                      .at(44, "   95.00")
                      .at(53, "003")
                      .at(57, "CC ")
                      .at(62, "   80.00")
                      .at(71, "004")
                      .at(75, "DD ")) +
      std::string(Line().at(8, "    1.00").at(17, "005").at(21, "EE ")) + "\n" +
      std::string(Line().at(1, "      123.00").at(15, "SMITH & CO")) +
      std::string(Line().at(44, "   25.00").at(53, "002").at(57, "BB ")) + "\n" +
      std::string(Line().at(1, "      400.00").at(15, "*** NOT FOUND ***")) +
      std::string(Line().at(8, "  150.00").at(17, "001").at(21, "AA ")) + "\n";
  EXPECT_EQ(f.report("<Enter><Enter>"), expected);
}

// Saved as CSV: one row per rate with its client, timekeeper and initials.
TEST(RateReport, SavedAsCsvHasARowPerRate) {
  ReportFirm f;
  const std::string expected =
      "KIND,CLIENT,NAME,ATTORNEY,INITIALS,RATE\r\n"
      "rate,100.00,ADAMS HOLDINGS,001,AA,150.00\r\n"
      "rate,100.00,ADAMS HOLDINGS,002,BB,125.50\r\n"
      "rate,100.00,ADAMS HOLDINGS,003,CC,95.00\r\n"
      "rate,100.00,ADAMS HOLDINGS,004,DD,80.00\r\n"
      "rate,100.00,ADAMS HOLDINGS,005,EE,1.00\r\n"
      "rate,123.00,SMITH & CO,002,BB,25.00\r\n"
      "rate,400.00,*** NOT FOUND ***,001,AA,150.00\r\n";
  EXPECT_EQ(f.report("<Enter><Enter>", "RATES.CSV"), expected);
}

// A saved file without form feeds: page length 23, a heading of 5 lines, and a client
// takes its line, a line per group of four rates and an empty line. After six clients
// of three lines, 23 lines are on the page: the seventh client's line would stand alone
// below them with its rates on the next page, so it starts page 2. After three clients
// of three lines and two of four, 22 are: the sixth client's line is line 23 and its
// rates follow it past the page length; the seventh starts page 2.
TEST(RateReport, ClientLineStartsANewPageRatherThanStandAloneAtTheBottom) {
  const struct {
    std::vector<int> rateLines;  // of clients 100, 200, ... (one or two)
    std::size_t firstOnPage2;
  } cases[] = {
      {{1, 1, 1, 1, 1, 1, 1}, 7},
      {{1, 1, 1, 2, 2, 1, 1}, 7},
  };
  const auto nameOf = [](std::size_t c) -> std::string {
    return c == 1 ? "ADAMS HOLDINGS" : c == 5 ? "JONES LLP" : "*** NOT FOUND ***";
  };
  const std::string firstFour = Line()
                                    .at(8, "  150.00")
                                    .at(17, "001")
                                    .at(21, "AA ")
                                    .at(26, "  150.00")
                                    .at(35, "002")
                                    .at(39, "BB ")
                                    .at(44, "  150.00")
                                    .at(53, "003")
                                    .at(57, "CC ")
                                    .at(62, "  150.00")
                                    .at(71, "004")
                                    .at(75, "DD ");
  const std::string fifth = Line().at(8, "  150.00").at(17, "005").at(21, "EE ");
  const std::string one = Line().at(8, "  150.00").at(17, "001").at(21, "AA ");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rateLines[3]);
    ReportFirm f;
    std::vector<ClientRateRecord> records;
    std::string expected = pageHeading(1);
    for (std::size_t i = 1; i <= c.rateLines.size(); ++i) {
      const bool two = c.rateLines[i - 1] == 2;
      std::vector<std::pair<int, long long>> slots{{1, 15000}};
      if (two)
        for (int tk = 2; tk <= 5; ++tk) slots.emplace_back(tk, 15000);
      records.push_back(rate(static_cast<double>(i * 10000), slots));
      if (i == c.firstOnPage2) expected += pageHeading(2);
      expected +=
          std::string(Line().at(1, "      " + std::to_string(i) + "00.00").at(15, nameOf(i)));
      expected += two ? firstFour + fifth : one;
      expected += "\n";
    }
    f.writeRates(static_cast<long>(records.size()), records);
    EXPECT_EQ(f.report("<Enter><Enter>"), expected);
  }
}

TEST(RateReport, LongTimekeeperLabelIsCutToItsColumns) {
  ReportFirm f;
  f.context.timekeeperLabel = "TIMEKEEPER IN CHARGE";
  const std::string out = f.report("123<Enter><Enter>");
  const std::string heading = "RATE/TIMEKEEPER";
  EXPECT_NE(
      out.find(std::string(Line().at(9, heading).at(27, heading).at(45, heading).at(63, heading))),
      std::string::npos)
      << out;
}

TEST(RateReport, ClientRanges) {
  const struct {
    const char* range;
    std::vector<std::string> clients;
  } cases[] = {
      {"123<Enter><Enter>", {"      123.00"}},                     // one client
      {"110<Enter>500<Enter>", {"      123.00", "      400.00"}},  // from between two
      {"50<Enter>110<Enter>", {"      100.00"}},                   // from below the first
      {"123<Enter>100<Enter><Enter>", {"      123.00"}},           // an ending below is asked again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    ReportFirm f;
    const std::string out = f.report(c.range);
    std::vector<std::string> clients;
    std::size_t pos = 0;
    while (pos < out.size()) {
      const std::size_t end = out.find('\n', pos);
      const std::string line = out.substr(pos, end - pos);
      if (line.size() > 12 && line[9] == '.' && line[0] == ' ' && line.substr(12, 2) == "  ")
        clients.push_back(line.substr(0, 12));
      pos = end + 1;
    }
    EXPECT_EQ(clients, c.clients);
  }
}

}  // namespace
}  // namespace korva::rates
