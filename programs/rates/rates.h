// VXCLRATE: the client rate file. functionNumber 2 runs the client rate report; any
// other value the maintenance, which always ends by organizing the file.
//
// The file: record 1 holds sortedRateCount; records 2 .. sortedRateCount + 1 are in
// client-number order; records after them were appended by the maintenance since
// the last organize. The maintenance appends after the last record of the file and
// searches every record after the sorted part, so records left there by a run that
// ended through the error trap are found again and never overwritten. A save finds the
// client's record again under the lock (another station's organize may have moved
// it) and writes into it only the slots the operator changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/client_rate.h"
#include "data/recordfile.h"
#include "runtime/frame.h"

namespace korva::rates {

// The record of client `target`: a binary search of the sorted part, then the records
// after it in file order. 0 when there is none.
long findRateRecord(RecordFile& rates, long sortedRateCount, long long target);

// The first entry e (1 .. sortedRateCount, record e + 1) whose client number is at or
// above `beginning`; sortedRateCount + 1 when there is none.
long firstSortedEntryFrom(RecordFile& rates, long sortedRateCount, long long beginning);

// Whether every slot of the record is empty.
bool noRates(const std::uint8_t* record);
bool noRates(const ClientRateRecord& r);
// The client number an organize sorts a record by: 0 when it drops the record, which
// has no rates or a client number that is not a stored one (whole, 1 to
// 999,999,999,999).
std::uint64_t keptClient(const std::uint8_t* record);

// Counts of an organize.
struct OrganizeResult {
  bool empty = false;  // no records: the file was left as it was
  long read = 0;
  long written = 0;
};

// The memory of an organize: about 8 MiB, and at most 40 MiB whatever the size of the
// file (a merge of many runs reads at least 64 KiB of each at once, up to 32 MiB).
struct OrganizeLimits {
  long runRecords = 16384;                        // records sorted in memory at once (2.8 MiB)
  std::size_t writeBytes = std::size_t{1} << 20;  // a piece written at once
  std::size_t mergeBytes = std::size_t{4} << 20;  // the read buffers of all runs in a merge
};

// Organizes "qzclrate.dta" under the lock: the kept records, by client number and,
// for one client, by record number, are written to "qzclrate.new" (started empty),
// which is made durable and takes the old file's place in the organize's transaction.
// Shows its progress; the caller returns to the menu.
OrganizeResult organizeRateFile(Frame& frame, const OrganizeLimits& limits = {});

// Creates "qzclrate.dta" with its header alone (sortedRateCount 0) when it is missing,
// as the random-access open of both jobs does, in one transaction.
void createRateFileWhenMissing(Frame& frame);

void maintenance(Frame& frame);
void rateReport(Frame& frame);
void vxclrate(Frame& frame);

}  // namespace korva::rates
