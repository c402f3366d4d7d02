#include "report/filed_clients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.h"

namespace korva {
namespace {

using korva::testing::TempDir;

constexpr std::size_t kCount = 6;

std::vector<Money> figuresOf(long k) {
  // Distinct per entry, both signs, beyond what a single-precision field would hold.
  return {Money(k * 100 + 1),         Money(-k), Money(0), Money(123456789012LL + k),
          Money(k % 2 == 0 ? k : -k), Money(7)};
}

// The fields filed: two at the start of the record and the last byte of it.
constexpr RecordField kLastByte{"last", client::kLength - 1, 1, FieldKind::Char};
constexpr std::array kKept{client::kClientNumber, client::kClientName, kLastByte};

ClientRecord clientOf(long k) {
  ClientRecord c;
  c.setClientNumber(10000 + k);
  // Names with and without trailing blanks: blank, blanks within, the whole field.
  const std::string name = k % 4 == 0   ? std::string()
                           : k % 4 == 1 ? "CLIENT  " + std::to_string(k) + " X"
                           : k % 4 == 2 ? std::string(client::kClientName.width, 'N')
                                        : "CLIENT " + std::to_string(k);
  c.setClientName(name);
  c.setReDescription("NOT FILED");
  c.setCharacter(client::kLength - 1, 'Z');
  return c;
}

// What a filed client comes back as: the kept fields, zeros elsewhere.
std::vector<std::uint8_t> filedBytesOf(long k) {
  const ClientRecord c = clientOf(k);
  std::vector<std::uint8_t> bytes(client::kLength, 0);
  for (const RecordField& f : kKept)
    std::copy_n(c.bytes().begin() + static_cast<long>(f.offset), f.width,
                bytes.begin() + static_cast<long>(f.offset));
  return bytes;
}

// Entries come back per timekeeper in filing order, across many chunks, each with the
// kept fields of its client record; a timekeeper that filed nothing has nothing to give.
TEST(FiledClients, GivesEachSectionItsClientsInFilingOrder) {
  TempDir dir;
  const std::string path = dir.path() + "/qzord01.amt";
  FiledClients filed(path, kCount, kKept, nullptr);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the name is removed at once";
  const long kEntries = static_cast<long>(3 * filed.perChunk() + 5) * 3;
  for (long k = 1; k <= kEntries; ++k)
    filed.append(1000 + k, static_cast<int>(k % 3) + 2, clientOf(k), figuresOf(k));
  EXPECT_EQ(filed.written(), kEntries);

  std::vector<Money> out(kCount);
  ClientRecord client;
  // Sections in another order than filing: each reads only its own chunks.
  for (int t : {3, 2, 4}) {
    filed.startSection(t);
    for (long k = 1; k <= kEntries; ++k) {
      if (static_cast<int>(k % 3) + 2 != t) continue;
      const std::optional<long> record = filed.next(client, out);
      ASSERT_EQ(record, 1000 + k) << k;
      EXPECT_EQ(out, figuresOf(k)) << k;
      EXPECT_EQ(client.bytes(), filedBytesOf(k)) << k;
    }
    EXPECT_FALSE(filed.next(client, out)) << "all of timekeeper " << t << " read";
  }
  filed.startSection(999);
  EXPECT_FALSE(filed.next(client, out));
  filed.startSection(3);
  EXPECT_EQ(filed.next(client, out), 1001) << "a section read again starts at its first client";
}

// The entry length follows the number of figures a report keeps: one figure and
// twenty-six figures both come back whole.
TEST(FiledClients, KeepsAsManyFiguresAsTheReportAsks) {
  TempDir dir;
  for (std::size_t count : {std::size_t{1}, std::size_t{26}}) {
    FiledClients filed(dir.path() + "/qzord01.amt", count, kKept, nullptr);
    std::vector<Money> in(count);
    for (std::size_t i = 0; i < count; ++i) in[i] = Money(static_cast<long long>(i) * 1001 - 5);
    for (long k = 1; k <= 200; ++k) filed.append(k, 5, clientOf(k), in);
    filed.startSection(5);
    std::vector<Money> out(count);
    ClientRecord client;
    for (long k = 1; k <= 200; ++k) {
      ASSERT_EQ(filed.next(client, out), k) << count;
      ASSERT_EQ(out, in) << count << " " << k;
    }
    EXPECT_FALSE(filed.next(client, out));
  }
}

// Once filing is finished, sections are read by Readers on several threads at once,
// each getting exactly what next() would, chunks still in memory included.
TEST(FiledClients, ReadersOnOtherThreadsGetTheSameEntries) {
  TempDir dir;
  FiledClients filed(dir.path() + "/qzord01.amt", kCount, kKept, nullptr);
  const long kEntries = static_cast<long>(2 * filed.perChunk() + 3) * 4;
  for (long k = 1; k <= kEntries; ++k)
    filed.append(500 + k, static_cast<int>(k % 4) + 1, clientOf(k), figuresOf(k));
  filed.finishFiling();
  std::array<std::string, 5> errors;
  std::vector<std::thread> threads;
  for (int t = 1; t <= 5; ++t)
    threads.emplace_back([&, t] {
      FiledClients::Reader reader(filed, t);
      std::vector<Money> out(kCount);
      ClientRecord client;
      std::string& error = errors[static_cast<std::size_t>(t - 1)];
      for (long k = 1; k <= kEntries && t <= 4; ++k) {
        if (static_cast<int>(k % 4) + 1 != t) continue;
        if (reader.next(client, out) != 500 + k || out != figuresOf(k) ||
            client.bytes() != filedBytesOf(k))
          error += " entry " + std::to_string(k);
      }
      if (reader.next(client, out)) error += " more entries than filed";
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < errors.size(); ++i)
    EXPECT_EQ(errors[i], "") << "timekeeper " << i + 1;
}

}  // namespace
}  // namespace korva
