// The physical floor of a client report: a bare walk of exactly the chains the report
// walks, reading the files through 128 blocks of 32 KiB per file by pread (as the
// record files do) and doing nothing else. No library code: the record lengths and
// pointer offsets are written out here for this layout.
//
//   korva_floor DIR cash|wud       prints the number of entries walked
//
// cash: the client chain in number order from the first index entry, and per client
// its cost/payment and ledger chains; wud: the fee and cost/payment chains.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 32 * 1024;
constexpr std::size_t kSlots = 128;

class File {
 public:
  File(const std::string& path, std::size_t length) : length_(length), data_(kBlock * kSlots) {
    fd_ = ::open(path.c_str(), O_RDONLY);
    if (fd_ < 0) {
      std::perror(path.c_str());
      std::exit(2);
    }
    tags_.assign(kSlots, ~std::uint64_t{0});
  }
  ~File() { ::close(fd_); }

  // Record n (from 1); the bytes stay valid until the next call (records never
  // straddle a block boundary here only by luck, so a straddling one is copied).
  const std::uint8_t* record(long n) {
    const std::uint64_t at = static_cast<std::uint64_t>(n - 1) * length_;
    const std::uint64_t block = at / kBlock;
    const std::size_t within = at % kBlock;
    if (within + length_ <= kBlock) return load(block) + within;
    const std::size_t first = kBlock - within;
    std::memcpy(straddle_, load(block) + within, first);
    std::memcpy(straddle_ + first, load(block + 1), length_ - first);
    return straddle_;
  }

 private:
  const std::uint8_t* load(std::uint64_t block) {
    const std::size_t slot = block % kSlots;
    std::uint8_t* p = data_.data() + slot * kBlock;
    if (tags_[slot] != block) {
      const ssize_t got = ::pread(fd_, p, kBlock, static_cast<off_t>(block * kBlock));
      if (got < static_cast<ssize_t>(kBlock))
        std::memset(p + (got > 0 ? got : 0), 0, kBlock - (got > 0 ? got : 0));
      tags_[slot] = block;
    }
    return p;
  }

  int fd_;
  std::size_t length_;
  std::vector<std::uint8_t> data_;
  std::vector<std::uint64_t> tags_;
  std::uint8_t straddle_[1024];
};

// A whole MBF double (a record pointer).
long pointer(const std::uint8_t* b) {
  if (b[7] == 0) return 0;
  std::uint64_t m = static_cast<std::uint64_t>(b[6] | 0x80) << 48;
  for (int i = 5; i >= 0; --i) m |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  const int shift = 184 - b[7];
  if (shift <= 0 || shift >= 64) return 0;
  return static_cast<long>(m >> shift);
}

long walk(File& file, long first, std::size_t nextAt) {
  long entries = 0;
  for (long r = first; r != 0 && entries < 100000000; ++entries)
    r = pointer(file.record(r) + nextAt);
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korva_floor DIR cash|wud\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const bool cash = std::strcmp(argv[2], "cash") == 0;
  File key(dir + "qzclient.key", 256);
  File clients(dir + "qzclient.dta", 710);
  File costs(dir + "qzexp.dta", 65);
  File other(dir + (cash ? "qzledger.dta" : "qzfee.dta"), cash ? 234 : 74);
  long entries = 0;
  long c = pointer(key.record(2) + 8);  // the first index entry's record
  while (c != 0) {
    const std::uint8_t* client = clients.record(c);
    const long next = pointer(client + 584);
    const long firstCost = pointer(client + 632);
    const long firstOther = pointer(client + (cash ? 674 : 616));
    entries += walk(costs, firstCost, 30);
    entries += walk(other, firstOther, cash ? 210 : 52);
    ++entries;
    c = next;
  }
  std::printf("%ld\n", entries);
  return 0;
}
