/*
 * Checks how environment variables become the data root and the program's folder below it, and
 * that ExeDir finds the running binary. ScopedEnv holds the changes to the environment in each
 * test that makes them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_env.h"
#include "util/data_paths.h"
#include "util/paths.h"
#include "util/text.h"

namespace ks {
namespace {

TEST(GetEnvUtf8, ReturnsValuesWholeAndEmptyWhenUnset) {
  test::ScopedEnv env;
  env.Unset("KS_TEST_VAR");
  EXPECT_EQ(GetEnvUtf8("KS_TEST_VAR"), "");
  // Set but empty and not set at all look the same to the caller.
  env.Set("KS_TEST_VAR", "");
  EXPECT_EQ(GetEnvUtf8("KS_TEST_VAR"), "");
  env.Set("KS_TEST_VAR", "密钥-value");
  EXPECT_EQ(GetEnvUtf8("KS_TEST_VAR"), "密钥-value");
  // A value this long would be cut by a small fixed buffer.
  const std::string longValue(10000, 'k');
  env.Set("KS_TEST_VAR", longValue);
  EXPECT_EQ(GetEnvUtf8("KS_TEST_VAR"), longValue);
}

TEST(DataRootDir, PrefersXdgDataHomeThenHome) {
  test::ScopedEnv env;
  env.Set("XDG_DATA_HOME", "/tmp/xdg");
  env.Set("HOME", "/home/someone");
  EXPECT_EQ(DataRootDir(), "/tmp/xdg");
  env.Unset("XDG_DATA_HOME");
  EXPECT_EQ(DataRootDir(), "/home/someone/.local/share");
  env.Unset("HOME");
  EXPECT_EQ(DataRootDir(), "");
}

TEST(AppDataDir, CreatesAPrivateFolderBelowTheDataRoot) {
  test::TempDir dir;
  test::ScopedEnv env;
  // Two levels are missing, so the parents must be created too.
  const std::string root = dir.Path() + "/missing/share";
  env.Set("XDG_DATA_HOME", root);
  EXPECT_EQ(AppDataDir(), Utf8ToWide(root + "/Kestrane"));
  struct stat st {};
  ASSERT_EQ(::stat((root + "/Kestrane").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(AppDataDir(), Utf8ToWide(root + "/Kestrane"));  // existing folder is fine
}

TEST(ExeDir, IsTheFolderOfTheRunningTest) {
  const std::string dir = ExeDir();
  // back() on an empty string is undefined, so this check has to stop the test first.
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  // Ties the test to its binary's name: renaming util_test breaks it.
  EXPECT_TRUE(test::FileExists(dir + "/util_test"));
}

}  // namespace
}  // namespace ks
