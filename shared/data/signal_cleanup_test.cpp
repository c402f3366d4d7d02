#include "data/signal_cleanup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "data/fileset.h"
#include "testing/files.h"

namespace korva {
namespace {

using testing::TempDir;

// A report's work files go when a signal stops the program; a verification list, which
// the next run offers, stays. Each signal in a child of its own.
TEST(SignalCleanup, ASignalRemovesTheReportsWorkFilesAndEndsTheProgram) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    { FileSet files = createFileSet(dir.dataPath()); }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FileSet files = openFileSet(dir.dataPath(), {FileId::Client}, Access::ReadOnly);
      RecordFile order = files.openWorkFile("01", WorkFileId::Order, Access::Truncate);
      RecordFile status = files.openWorkFile("01", WorkFileId::Status, Access::Truncate);
      RecordFile list = files.openWorkFile("01", WorkFileId::TransferList, Access::Truncate);
      installSignalCleanup();
      std::raise(sig);
      _exit(99);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    EXPECT_FALSE(std::filesystem::exists(dir.file("qzord01.key"))) << sig;
    EXPECT_FALSE(std::filesystem::exists(dir.file("qzstat01.dta"))) << sig;
    EXPECT_TRUE(std::filesystem::exists(dir.file("qztver01.dta"))) << sig;
  }
}

// A path no longer registered is left alone.
TEST(SignalCleanup, KeptPathsStay) {
  TempDir dir;
  testing::writeFile(dir.file("a"), "x");
  testing::writeFile(dir.file("b"), "y");
  removeOnSignal(dir.file("a"));
  removeOnSignal(dir.file("b"));
  removeOnSignal(dir.file("b"));
  keepOnSignal(dir.file("b"));
  removeRegisteredFiles();
  EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("b")));
  keepOnSignal(dir.file("a"));
}

}  // namespace
}  // namespace korva
