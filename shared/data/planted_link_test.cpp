// Files the programs make in a folder that other users may write to: a name planted
// there beforehand (a symbolic link, or a hard link to another file) is replaced or
// refused, and the file it leads to stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "data/audit.h"
#include "data/journal.h"
#include "data/netlock.h"
#include "data/password_file.h"
#include "data/recordfile.h"
#include "testing/files.h"

namespace korva {
namespace {

struct Site {
  const char* name;  // the file made in the data folder
  bool fresh;        // made afresh (a planted name is replaced), else kept (it is refused)
  std::function<void(const std::string& dataPath)> make;
};

const Site kSites[] = {
    {"vxuser.new", true,
     [](const std::string& dataPath) {
       PasswordTable table;
       table.systemPassword = "SECRET" + std::string(14, ' ');
       writePasswordFile(dataPath + kPasswordFileName, table, 100, nullptr);
     }},
    {kJournalFileName, true,
     [](const std::string& dataPath) {
       JournalWriter journal(dataPath + kJournalFileName, JournalUpdate{"vxtest", "test", 1},
                             nullptr);
       journal.number(DirectoryIdentity{}, 1);
       JournalImage image;
       image.file = "qzclient.dta";
       image.recordLength = 1;
       image.image = {'x'};
       journal.add(image);
       journal.sync();
     }},
    {"qzord01.dta", true,
     [](const std::string& dataPath) {
       RecordFile work(dataPath + "qzord01.dta", "qzord01.dta", 8, Access::Truncate, nullptr);
     }},
    {kAuditFileName, false,
     [](const std::string& dataPath) { appendAuditLine(dataPath, "{}", nullptr); }},
    {"vxlock.dta", false, [](const std::string& dataPath) { NetworkLock lock(dataPath); }},
};

unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(PlantedLinks, AreReplacedOrRefusedNeverFollowed) {
  ASSERT_EQ(lockFileName(1), "vxlock.dta");
  for (const Site& site : kSites) {
    for (bool symbolic : {true, false}) {
      if (!symbolic && !site.fresh) continue;  // a kept file is opened as it stands
      SCOPED_TRACE(std::string(site.name) + (symbolic ? " as a symbolic link" : " as a hard link"));
      testing::TempDir data;
      testing::TempDir elsewhere;
      const std::string victim = elsewhere.file("owner.txt");
      testing::writeFile(victim, "the owner's own file\n");
      ::chmod(victim.c_str(), 0644);
      const std::string planted = data.file(site.name);
      const std::string target = symbolic ? victim : data.file("owner.txt");
      if (!symbolic) std::filesystem::copy_file(victim, target);
      ASSERT_EQ(symbolic ? ::symlink(target.c_str(), planted.c_str())
                         : ::link(target.c_str(), planted.c_str()),
                0);
      if (site.fresh) {
        site.make(data.dataPath());
        struct stat st {};
        // Replaced by a file of its own (vxuser.new is gone again, renamed).
        if (::lstat(planted.c_str(), &st) == 0) {
          EXPECT_TRUE(S_ISREG(st.st_mode));
          EXPECT_EQ(st.st_nlink, 1u);
        }
      } else {
        EXPECT_THROW(site.make(data.dataPath()), IoError);
      }
      EXPECT_EQ(testing::readFile(target), "the owner's own file\n");
      EXPECT_EQ(modeOf(target), 0644u);
    }
  }
}

}  // namespace
}  // namespace korva
