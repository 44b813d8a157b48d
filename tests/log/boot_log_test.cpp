#include <gtest/gtest.h>

#include "log/boot_log.h"
#include <sys/stat.h>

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

TEST(BootLog, NoDataRootMeansNoLog) {
  test::ScopedEnv env;
  env.Unset("XDG_DATA_HOME");
  env.Unset("HOME");
  env.Unset("KESTRANE_NO_BOOTLOG");
  BootLog("-- start");  // must simply do nothing
  TraceAlways("x");
  SUCCEED();
}

}  // namespace
}  // namespace ks
