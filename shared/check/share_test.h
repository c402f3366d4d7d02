// The share test: whether a data directory shared between machines shows every
// station what the others wrote, as soon as it holds the lock.
//
// Locks alone are not enough: a network file system whose clients cache file sizes or
// pages for a while grants the lock correctly and still shows the new holder the file
// as it was, and an update decided from that stale view loses another station's work.
// The test runs at the same time on two or more machines (vxcheck --share-test), each
// run a station with an identity of its own. Each takes the network lock in turn and,
// through a descriptor opened after the lock was granted, reads the probe file
// "vxshare.dta" in the data directory, checks it, and appends one record with fsync:
//
//   OFFSET SIZE DESCRIPTION (one record, 96 bytes of text ending in a line feed)
//      0     4  "VXS1"
//      5     8  the station's identity (hex)
//     14     1  "W" a turn, "D" the station's last turn
//     16     6  the station's turn number
//     23    10  the length of the probe as the station saw it, where the record goes
//     34    16  the nonce of the record before it (zeros for the first)
//     51    16  this record's nonce (random)
//     68    13  the wall clock in milliseconds since 1970
//     82     8  CRC-32 of bytes 0-81 (hex)
//
// A station that saw the probe stale writes at an old length (over another station's
// record) or after an old record, so the chain of nonces and lengths breaks where it
// wrote; the station whose record was lost finds it at its next turn. Each station
// checks every record against the one before it and its own last record against the
// probe. The last station to end removes the probe.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace korva::check {

struct ShareTestOptions {
  int turns = 20;                          // turns with the lock
  std::chrono::milliseconds pause{150};    // between turns, without the lock (0.5-1.5x)
  std::chrono::milliseconds settle{2000};  // before the last turn, for the others' turns
  // The probe's bytes as a descriptor opened now shows them; the default reads the file
  // through `fd`. Tests stand a stale view in.
  std::function<std::string(int fd)> readProbe = {};
  // Called after each turn with its number.
  std::function<void(int turn)> progress = {};
};

struct ShareTestReport {
  std::string station;                // this run's identity
  int turns = 0;                      // turns taken
  std::vector<std::string> others;    // identities of the other stations seen
  std::vector<std::string> problems;  // what was seen wrong, one line each
  bool coherent() const { return problems.empty() && !others.empty(); }
};

inline constexpr const char* kShareProbeName = "vxshare.dta";
inline constexpr std::size_t kShareRecordLength = 96;

// Runs the test on `dataPath` (with its trailing "/"). Throws IoError when the lock or
// the probe cannot be opened, read or written.
ShareTestReport shareTest(const std::string& dataPath, const ShareTestOptions& options = {});

}  // namespace korva::check
