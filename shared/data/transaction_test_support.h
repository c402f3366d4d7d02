// Helpers for the tests of updates: a fast data directory, snapshots of the data
// files, a small firm and one update that touches several records of several files
// (one of which grows), and running work in a child process under a fault plan.
#pragma once

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/fileset.h"
#include "data/journal.h"
#include "data/layouts.h"
#include "data/netlock.h"
#include "data/operations.h"
#include "data/sysio.h"
#include "data/transaction.h"
#include "testing/files.h"

namespace korva::testing {

// A temporary data directory, on a memory file system when there is one: the crash
// tests run hundreds of updates, each with its fsyncs.
class FastDir {
 public:
  FastDir() {
    std::string base = std::filesystem::is_directory("/dev/shm")
                           ? std::string("/dev/shm")
                           : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/korva-tx-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~FastDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  FastDir(const FastDir&) = delete;
  FastDir& operator=(const FastDir&) = delete;
  std::string dataPath() const { return path_ + "/"; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Replaces this directory's contents with a copy of `other`'s.
  void copyFrom(const FastDir& other) const {
    for (const auto& e : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(e);
    std::filesystem::copy(other.path_, path_, std::filesystem::copy_options::recursive);
  }

 private:
  std::string path_;
};

// Every data file of a directory by name (the journal, the lock files and the audit
// trail are not data files).
using Snapshot = std::map<std::string, std::vector<unsigned char>>;
inline Snapshot dataFiles(const std::string& dataPath) {
  Snapshot s;
  for (const auto& e : std::filesystem::directory_iterator(dataPath)) {
    const std::string name = e.path().filename().string();
    if (name == kJournalFileName || name == kLockFileName || name == "audit.log" ||
        isStationLockFileName(name))
      continue;
    // A replaced file kept for a rollback, left when a commit stopped right after
    // the journal's removal (the next replacement removes it).
    if (name.ends_with(".before")) continue;
    s[name] = fileBytes(e.path().string());
  }
  return s;
}

// Two clients; client 1 has one receipt allocation record.
inline void buildSmallFirm(const std::string& dataPath) {
  FileSet files = createFileSet(dataPath);
  for (long long number : {100, 200}) {
    ClientRecord c;
    c.setClientNumber(number);
    c.setSortName("CLIENT" + std::to_string(number));
    c.setClientName("Client " + std::to_string(number));
    appendClient(files, c);
  }
  rebuildClientOrder(files);
  ClientRecord c = files.readClient(1);
  ReceiptAllocationRecord r;
  r.setClientNumber(100);
  r.setAllocationCode("005");
  r.setTdPaid(5000);
  appendReceiptAllocation(files, 1, c, r);
}

// The update the crash tests break: a receipt allocation appended to client 1 (the
// allocation header, the old last record and the client record rewritten, the
// allocation file grows by one record) and the fee count of the client index header
// raised: four records in three files.
inline void sampleUpdate(const std::string& dataPath, ErrorTrap* trap = nullptr) {
  FileSet files = openFileSet(dataPath, {FileId::ClientKey, FileId::Client, FileId::Allocation},
                              Access::ReadWrite, trap);
  Transaction tx(files, "vxtest", "append allocation");
  ClientRecord c = files.readClient(1);
  ReceiptAllocationRecord r;
  r.setClientNumber(100);
  r.setAllocationCode("CE ");
  r.setTdPaid(12345);
  appendReceiptAllocation(files, 1, c, r);
  KeyHeader h = files.readHeader();
  h.setFeeRecordCount(h.feeRecordCount() + 7);
  files.writeHeader(h);
  tx.fact("client", "1.00");
  tx.commit();
}

// A rate file of three records and a longer leftover "qzclrate.new" of an organize
// that stopped before its rename.
inline void buildRateFirm(const std::string& dataPath) {
  buildSmallFirm(dataPath);
  FileSet files(dataPath);
  files.open(FileId::ClientRate, Access::Create);
  files.open(FileId::ClientRateNew, Access::Create);
  auto fill = [&](FileId id, const std::string& stem, long records) {
    for (long n = 1; n <= records; ++n) {
      Record r(176);
      r.setText(0, 8, stem + std::to_string(n));
      files.file(id).write(n, r);
    }
  };
  fill(FileId::ClientRate, "RATE", 3);
  fill(FileId::ClientRateNew, "LEFT", 5);
}

// An organize: the new file emptied and written in a new order, then renamed onto
// the rate file.
inline void organizeUpdate(const std::string& dataPath, ErrorTrap* trap = nullptr) {
  FileSet files(dataPath, trap);
  files.open(FileId::ClientRate, Access::ReadWrite);
  files.open(FileId::ClientRateNew, Access::Create);
  Transaction tx(files, "vxtest", "organize");
  RecordFile& old = files.file(FileId::ClientRate);
  RecordFile& fresh = files.file(FileId::ClientRateNew);
  fresh.truncate();
  fresh.write(1, old.read(3));
  fresh.write(2, old.read(1));
  tx.replaceFile("qzclrate.new", "qzclrate.dta");
  tx.commit();
}

inline constexpr int kCrashed = 86;

// The write batch limit of the transactions made in a scope (and in the children
// forked in it): a small one makes a small update cross batches.
class BatchLimit {
 public:
  explicit BatchLimit(std::size_t bytes) { setWriteBatchLimit(bytes); }
  ~BatchLimit() { setWriteBatchLimit(kDefaultWriteBatchLimit); }
  BatchLimit(const BatchLimit&) = delete;
  BatchLimit& operator=(const BatchLimit&) = delete;
};

// Runs `work` in a child process with `plan` armed: the child's exit status (0 done,
// 1 an exception, kCrashed ended by the plan), -1 when it died otherwise.
inline int inChild(const fault::Plan& plan, const std::function<void()>& work) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    fault::arm(plan);
    int status = 0;
    try {
      work();
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The operations of the write path that `work` makes (those of one kind, when
// given), counted in a child process; -1 when the work did not finish there.
inline long operationsOf(const std::function<void()>& work,
                         std::optional<fault::Operation> kind = std::nullopt) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const int status = inChild(fault::Plan{}, [&] {
    work();
    const long n = kind ? fault::operations(*kind) : fault::operations();
    if (::write(fds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(3);
  });
  ::close(fds[1]);
  long n = -1;
  if (::read(fds[0], &n, sizeof n) != static_cast<ssize_t>(sizeof n) || status != 0) n = -1;
  ::close(fds[0]);
  return n;
}

inline fault::Plan crashAt(long n, bool powerLoss = false, unsigned long seed = 0) {
  fault::Plan p;
  p.at = n;
  p.crash = true;
  p.powerLoss = powerLoss;
  p.seed = seed;
  p.exitStatus = kCrashed;
  return p;
}

// Open descriptors of this process.
inline int openDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

}  // namespace korva::testing
