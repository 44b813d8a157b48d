/*
 * Pins where the program's files and folders lie by pointing the environment at a temporary home
 * and comparing the returned paths. It also checks which calls create their folder, with what
 * permissions, and what is returned when the environment names no data root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "test_env.h"
#include "util/data_paths.h"
#include "util/paths.h"
#include "util/text.h"

namespace ks {
namespace {

// Users already have files at these places: every name is pinned byte for byte.
TEST(DataPaths, EachFileKeepsItsPlaceBelowTheDataRoot) {
  test::ScopedDataHome home;
  const std::string root = home.Root();
  const struct {
    const char* what;
    // Wrapping each call lets functions with wide and with UTF-8 results share one table.
    std::function<std::string()> path;
    std::string expected;
  } cases[] = {
      {"data folder", [] { return WideToUtf8(AppDataDir()); }, root + "/Kestrane"},
      {"shown data folder", [] { return DisplayedAppDataDir(); }, root + "/Kestrane"},
      {"configuration", [] { return WideToUtf8(ConfigFileInDataDir()); }, root + "/Kestrane/config.json"},
      {"conversations", [] { return WideToUtf8(ChatsDir()); }, root + "/Kestrane/chats"},
      {"start-up log folder", [] { return BootLogDir(); }, root + "/Kestrane/KestraneQt"},
      {"start-up log", [] { return BootLogPath(); }, root + "/Kestrane/KestraneQt/boot.log"},
      {"window layout", [] { return WideToUtf8(LayoutIniPath()); }, root + "/Kestrane/Kestrane/layout.ini"},
      {"lock", [&] { return LockFilePath(root + "/Kestrane"); }, root + "/Kestrane/kestrane.lock"},
      {"configuration beside the program", [] { return WideToUtf8(ConfigFileBesideExe()); },
       ExeDir() + "/config.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path(), c.expected) << c.what;
}

TEST(DataPaths, FoldersThatAreUsedAtOnceExistAfterTheCall) {
  test::ScopedDataHome home;
  struct stat st {};
  // Called for its side effect alone: the folder must exist afterwards, open to its owner only.
  ChatsDir();
  ASSERT_EQ(::stat((home.AppDir() + "/chats").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  LayoutIniPath();
  EXPECT_TRUE(test::FileExists(home.AppDir() + "/Kestrane"));
  // The log folder is made only by the writer that may make it (see BootLog).
  BootLogPath();
  EXPECT_FALSE(test::FileExists(home.AppDir() + "/KestraneQt"));
}

TEST(DataPaths, WithoutADataRootTheLogIsOffAndTheShownFolderIsTheUsualOne) {
  test::ScopedEnv env;
  env.Unset("XDG_DATA_HOME");
  // Both variables have to go, since either one alone still yields a data root.
  env.Unset("HOME");
  EXPECT_EQ(BootLogDir(), "");
  EXPECT_EQ(BootLogPath(), "");
  // The tilde is not expanded, as there is no home to put in its place: this is text to show, not
  // a path to open.
  EXPECT_EQ(DisplayedAppDataDir(), "~/.local/share/Kestrane");
}

TEST(DataPaths, TemporaryFoldersArePrivateToTheUser) {
  test::TempDir tmp;
  // The user id keeps users of one shared temporary folder apart: id 1000 gives
  // KestranePaste-1000.
  const std::string uid = std::to_string(::geteuid());
  EXPECT_EQ(PastedImagesDir(tmp.Path()), tmp.Path() + "/KestranePaste-" + uid);
  EXPECT_EQ(ReopenedAttachmentsDir(tmp.Path()), tmp.Path() + "/KestraneAttach-" + uid);
  // An empty base gives an empty result, not a path starting at the file system's root.
  EXPECT_EQ(PastedImagesDir(""), "");
}

}  // namespace
}  // namespace ks
