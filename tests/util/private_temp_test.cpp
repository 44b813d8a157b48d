#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_env.h"
#include "util/private_temp.h"

namespace ks {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(PrivateFolderIn, MakesOrNarrowsAFolderOfThisUsersOwn) {
  test::TempDir tmp;
  const std::string expected = tmp.File("Paste-" + std::to_string(::geteuid()));
  EXPECT_EQ(PrivateFolderIn(tmp.Path(), "Paste"), expected);
  EXPECT_EQ(ModeOf(expected), 0700u);

  // Left open by an earlier version: still ours, so it is closed again.
  ASSERT_EQ(::chmod(expected.c_str(), 0755), 0);
  EXPECT_EQ(PrivateFolderIn(tmp.Path(), "Paste"), expected);
  EXPECT_EQ(ModeOf(expected), 0700u);

  EXPECT_EQ(PrivateFolderIn(tmp.File("missing"), "Paste"), "");
  EXPECT_EQ(PrivateFolderIn("", "Paste"), "");
}

TEST(WriteNewPrivateFile, CreatesOnlyNewFilesReadableByTheUserAlone) {
  test::TempDir tmp;
  ASSERT_TRUE(WriteNewPrivateFile(tmp.File("a.jpg"), "bytes"));
  EXPECT_EQ(test::ReadFileBytes(tmp.File("a.jpg")), "bytes");
  EXPECT_EQ(ModeOf(tmp.File("a.jpg")), 0600u);

  // An existing name, or a link planted there, is left as it is.
  EXPECT_FALSE(WriteNewPrivateFile(tmp.File("a.jpg"), "other"));
  EXPECT_EQ(test::ReadFileBytes(tmp.File("a.jpg")), "bytes");
  ASSERT_EQ(::symlink(tmp.File("target").c_str(), tmp.File("b.jpg").c_str()), 0);
  EXPECT_FALSE(WriteNewPrivateFile(tmp.File("b.jpg"), "other"));
  EXPECT_FALSE(test::FileExists(tmp.File("target")));
}

}  // namespace
}  // namespace ks
