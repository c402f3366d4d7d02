// Generates a data directory for the organize benchmark (bench/rates.sh): an empty
// file set, a client rate file of N client records in random order (every record
// with one to four rates, some clients twice), the menu context, and the records'
// client numbers as text lines for comparing with sort(1).
//
//   korva_rategen DIR N
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/client_rate.h"
#include "data/fileset.h"
#include "runtime/context.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korva_rategen DIR N\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const long n = std::strtol(argv[2], nullptr, 10);
  korva::createFileSet(dir);
  std::mt19937_64 rng(20261225);
  std::ofstream rates(korva::dataFileName(dir, korva::FileId::ClientRate),
                      std::ios::binary | std::ios::trunc);
  std::ofstream keys(dir + "keys.txt", std::ios::trunc);
  korva::ClientRateRecord header;
  header.setSortedRateCount(0);
  rates.write(reinterpret_cast<const char*>(header.data()), korva::clientrate::kLength);
  std::vector<char> block;
  for (long i = 0; i < n; ++i) {
    korva::ClientRateRecord r;
    r.clearAll();
    const long long client =
        100 + static_cast<long long>(rng() % static_cast<unsigned long long>(n * 2)) * 100;
    r.setRateClientNumber(client);
    const int slots = 1 + static_cast<int>(rng() % 4);
    for (int s = 1; s <= slots; ++s) r.setSlot(s, s, 10000 + static_cast<long long>(rng() % 40000));
    rates.write(reinterpret_cast<const char*>(r.data()), korva::clientrate::kLength);
    keys << client << '\n';
  }
  korva::MenuContext ctx;
  ctx.dataPath = dir;
  ctx.todayDate = "031524";
  korva::writeContextFile(dir + "korva.ini", ctx);
  return rates && keys ? 0 : 1;
}
