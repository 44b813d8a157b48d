#include <gtest/gtest.h>

#include "log/boot_log.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_env.h"

namespace ks {
namespace {

std::string LogOf(const test::ScopedDataHome& home) {
  return test::ReadFileBytes(home.AppDir() + "/KestraneQt/boot.log");
}

TEST(BootLog, WritersFollowTheirSwitchesAndFolderRules) {
  test::ScopedDataHome home;
  test::ScopedEnv env;
  env.Unset("KESTRANE_NO_BOOTLOG");
  env.Unset("KESTRANE_NO_TRACE");

  // Before the data folder exists nothing can be written: BootLog creates only the last level.
  BootLog("lost");
  Trace("lost too");
  EXPECT_FALSE(test::FileExists(home.AppDir()));

  ASSERT_EQ(::mkdir(home.AppDir().c_str(), 0700), 0);
  Trace("no folder yet");  // Trace never creates KestraneQt
  EXPECT_FALSE(test::FileExists(home.AppDir() + "/KestraneQt"));
  BootLog("-- start");
  Trace("mw: enter");
  TraceAlways("np: ctor enter");
  env.Set("KESTRANE_NO_BOOTLOG", "");  // set to anything, even empty, switches it off
  env.Set("KESTRANE_NO_TRACE", "1");
  BootLog("hidden boot");
  Trace("hidden trace");
  TraceAlways("always");
  EXPECT_EQ(LogOf(home), "-- start\nmw: enter\nnp: ctor enter\nalways\n");
}

TEST(BootLog, StartsAfreshPastTheLimitKeepingOneOldLog) {
  test::ScopedDataHome home;
  test::ScopedEnv env;
  env.Unset("KESTRANE_NO_BOOTLOG");
  env.Unset("KESTRANE_NO_TRACE");
  const std::string folder = home.AppDir() + "/KestraneQt";
  ASSERT_EQ(::mkdir(home.AppDir().c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

  const std::string almostFull(kBootLogLimitBytes - 1, 'a');
  test::WriteFileBytes(folder + "/boot.log", almostFull);
  Trace("x");  // reaches the limit: still the same log
  EXPECT_EQ(LogOf(home), almostFull + "x\n");
  EXPECT_FALSE(test::FileExists(folder + "/boot.log.1"));

  BootLog("-- start");
  EXPECT_EQ(LogOf(home), "-- start\n");
  EXPECT_EQ(test::ReadFileBytes(folder + "/boot.log.1"), almostFull + "x\n");

  // The next full log replaces the old one: never more than two.
  const std::string second(kBootLogLimitBytes, 'b');
  test::WriteFileBytes(folder + "/boot.log", second);
  TraceAlways("np: ctor enter");
  EXPECT_EQ(LogOf(home), "np: ctor enter\n");
  EXPECT_EQ(test::ReadFileBytes(folder + "/boot.log.1"), second);
}

// The user's own log, found through the password database as the data folder does when
// neither variable names a home.
std::string PasswdLog() {
  const passwd* user = ::getpwuid(::getuid());
  if (!user || !user->pw_dir) return "";
  return std::string(user->pw_dir) + "/.local/share/Kestrane/KestraneQt/boot.log";
}

// Size of a file, or -1 when there is none.
long long SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Changes the working folder for its lifetime.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& dir) {
    char* old = ::getcwd(nullptr, 0);
    if (old) before_ = old;
    std::free(old);
    ok_ = ::chdir(dir.c_str()) == 0;
  }
  ~ScopedWorkingDir() {
    if (!before_.empty() && ::chdir(before_.c_str()) != 0) std::abort();
  }
  bool Ok() const { return ok_; }

 private:
  std::string before_;
  bool ok_ = false;
};

bool IsEmptyDir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  int entries = 0;
  while (const dirent* e = ::readdir(dir))
    entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
  ::closedir(dir);
  return entries == 0;
}

TEST(BootLog, NoDataRootMeansNoLog) {
  test::TempDir cwd;
  ScopedWorkingDir inCwd(cwd.Path());
  ASSERT_TRUE(inCwd.Ok());
  const std::string userLog = PasswdLog();
  const long long userLogSize = SizeOf(userLog);
  const bool rootFolderBefore = test::FileExists("/Kestrane");
  test::ScopedEnv env;
  env.Unset("XDG_DATA_HOME");
  env.Unset("HOME");
  env.Unset("KESTRANE_NO_BOOTLOG");
  env.Unset("KESTRANE_NO_TRACE");

  BootLog("-- start");
  Trace("mw: enter");
  TraceAlways("x");

  // Without a root there is no log anywhere: not beside the working folder, not at the top
  // of the file system, not in the user's real data folder.
  EXPECT_TRUE(IsEmptyDir(cwd.Path()));
  EXPECT_EQ(test::FileExists("/Kestrane"), rootFolderBefore);
  if (!userLog.empty()) {
    EXPECT_EQ(SizeOf(userLog), userLogSize);
  }
}

}  // namespace
}  // namespace ks
