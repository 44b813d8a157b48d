#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "fifo_watchdog.h"
#include "test_env.h"
#include "util/files.h"
#include "util/text.h"

namespace ks {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

TEST(ReadWholeFile, ByteOrderMarkRule) {
  TempDir dir;
  const struct {
    std::string bytes, expected;
  } cases[] = {
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xEF\xBB\xBFhi", "hi"},
      {"no mark", "no mark"},
      {"", ""},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir.File("f"), c.bytes);
    std::string out = "junk";
    ASSERT_TRUE(ReadWholeFile(W(dir.File("f")), out));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ReadWholeFile, RefusesMissingFilesFoldersAndFilesOver64MiB) {
  TempDir dir;
  std::string out;
  EXPECT_FALSE(ReadWholeFile(W(dir.File("missing")), out));
  EXPECT_FALSE(ReadWholeFile(W(dir.Path()), out));

  const std::string big = dir.File("big");
  WriteFileBytes(big, "");
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxWholeFileBytes)), 0);
  ASSERT_TRUE(ReadWholeFile(W(big), out));
  EXPECT_EQ(out.size(), kMaxWholeFileBytes);
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxWholeFileBytes + 1)), 0);
  EXPECT_FALSE(ReadWholeFile(W(big), out));
}

TEST(ReadWholeFile, RefusesFifosAndDevicesWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.File("config.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    test::FifoWatchdog watchdog(fifo);
    std::string out;
    EXPECT_FALSE(ReadWholeFile(W(fifo), out));
    EXPECT_FALSE(watchdog.Fired()) << "the read waited for a writer";
  }
  // A device would be read until memory runs out.
  std::string out;
  EXPECT_FALSE(ReadWholeFile(L"/dev/zero", out));
  EXPECT_FALSE(ReadWholeFile(L"/dev/null", out));
}

TEST(WriteWholeFile, CreatesPrivateFileAndReplacesContent) {
  TempDir dir;
  const std::string path = dir.File("中文 name.json");
  ASSERT_TRUE(WriteWholeFile(W(path), ""));
  EXPECT_TRUE(test::FileExists(path));
  EXPECT_EQ(ReadFileBytes(path), "");
  ASSERT_TRUE(WriteWholeFile(W(path), "first, longer content"));
  ASSERT_TRUE(WriteWholeFile(W(path), "second"));
  EXPECT_EQ(ReadFileBytes(path), "second");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WriteWholeFile, FailedWriteKeepsThePreviousFile) {
  TempDir dir;
  const std::string path = dir.File("config.json");
  WriteFileBytes(path, "previous");

  // A file-size limit makes the write fail part-way, like a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = WriteWholeFile(W(path), std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);

  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFileBytes(path), "previous");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 1u) << "the temporary file must be removed";
}

TEST(WriteWholeFile, FailsWhenTheFolderIsMissing) {
  TempDir dir;
  EXPECT_FALSE(WriteWholeFile(W(dir.File("no/such/folder.json")), "x"));
  EXPECT_FALSE(WriteWholeFile(L"", "x"));
}

}  // namespace
}  // namespace ks
