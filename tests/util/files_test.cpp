/*
 * Exercises reading whole files, replacing them and clearing up leftover temporary files, against
 * real files in a folder of each test's own. A read accepts regular files up to a size limit, and
 * a write that fails part-way must leave the old content in place. The last two tests rest on one
 * naming rule: the target's name, then ".tmp-" and six letters or digits.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/time.h>

#include <csignal>
#include <filesystem>
#include <set>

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

// The mark is dropped only when all three bytes are there: EF BB BF "hi" reads as "hi", while EF
// BB alone stays as content.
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
    // The junk shows that the result is replaced, even by an empty file, and not appended to.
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
  // truncate sets the size without writing data. The limit itself is still accepted; one byte more
  // is refused.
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
    // A plain open of a FIFO for reading blocks until a writer comes, so the watchdog keeps a
    // faulty read from hanging the test run.
    test::FifoWatchdog watchdog(fifo);
    std::string out;
    EXPECT_FALSE(ReadWholeFile(W(fifo), out));
    EXPECT_FALSE(watchdog.Fired()) << "the read waited for a writer";
  }
  // A device would be read until memory runs out.
  std::string out;
  EXPECT_FALSE(ReadWholeFile(L"/dev/zero", out));
  // This device would end at once, so the refusal has to come from the kind of file and not from
  // the amount of data.
  EXPECT_FALSE(ReadWholeFile(L"/dev/null", out));
}

TEST(WriteWholeFile, CreatesPrivateFileAndReplacesContent) {
  TempDir dir;
  const std::string path = dir.File("中文 name.json");
  ASSERT_TRUE(WriteWholeFile(W(path), ""));
  EXPECT_TRUE(test::FileExists(path));
  EXPECT_EQ(ReadFileBytes(path), "");
  ASSERT_TRUE(WriteWholeFile(W(path), "first, longer content"));
  // A shorter text after a longer one shows that no tail of the old content survives.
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
  // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG instead of ending the process.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so it can be raised again without privileges. The new content
  // of 4096 bytes cannot fit into 16.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is judged only after the limit is restored: it holds for the whole process and
  // could also cut off test output that goes to a file.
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

TEST(WriteWholeFile, NamesItsTemporaryFileAfterTheTarget) {
  const struct {
    const char* name;
    const char* target;  // nullptr: not one of ours
  } cases[] = {
      {"config.json.tmp-aB3xYz", "config.json"}, {"20240101-101010.json.tmp-000000", "20240101-101010.json"},
      {"config.json.tmp-aB3xY", nullptr},                                   // five random characters
      {"config.json.tmp-aB3xYz1", nullptr},                                 // seven
      {"config.json.tmp-aB3x.z", nullptr},       {".tmp-aB3xYz", nullptr},  // no target
      {"config.json.tmp_aB3xYz", nullptr},       {"config.json", nullptr},
  };
  for (const auto& c : cases) {
    std::string_view target;
    EXPECT_EQ(IsWriteTempName(c.name, &target), c.target != nullptr) << c.name;
    if (c.target) {
      EXPECT_EQ(target, c.target) << c.name;
    }
  }
}

// Sets a file's modification time `age` into the past.
void MakeOld(const std::string& path, std::chrono::seconds age) {
  // Entry 0 is the access time and entry 1 the modification time; both get the same value. lutimes
  // acts on a link itself, where utimes would age the file it points to.
  timeval times[2]{};
  ::gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= static_cast<time_t>(age.count());
  times[1] = times[0];
  ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
}

TEST(RemoveStaleWriteTemps, RemovesOnlyOurOwnLeftoversThatNobodyIsWriting) {
  TempDir dir;
  // The extra minute keeps the old files clearly beyond the age limit.
  const auto old = kStaleWriteTempAge + std::chrono::seconds(60);
  const struct {
    const char* name;
    bool old;
    bool removed;
  } cases[] = {
      {"config.json.tmp-aB3xYz", true, true},
      {"a.json.tmp-Q1w2E3", true, true},
      {"config.json.tmp-fresh1", false, false},  // maybe another instance saving right now
      {"other.txt.tmp-aB3xYz", true, false},     // not a target of ours
      {"config.json.tmp-aB3xY", true, false},    // not our naming
      {"config.json", true, false},
      {"notes.json", true, false},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir.File(c.name), "secret key");
    if (c.old) MakeOld(dir.File(c.name), old);
  }
  // The folder and the link have matching names and are old enough, so only their type can keep
  // them from being removed.
  std::filesystem::create_directory(dir.File("dir.json.tmp-aB3xYz"));
  MakeOld(dir.File("dir.json.tmp-aB3xYz"), old);
  ASSERT_EQ(::symlink("notes.json", dir.File("link.json.tmp-aB3xYz").c_str()), 0);
  MakeOld(dir.File("link.json.tmp-aB3xYz"), old);

  // The caller decides which targets are its own. More than five characters means a name before
  // the ending: "a.json" passes, ".json" alone does not.
  const auto ofJson = [](std::string_view target) {
    return target.size() > 5 && target.substr(target.size() - 5) == ".json";
  };
  // The result counts the removed files, here the two table rows marked so.
  EXPECT_EQ(RemoveStaleWriteTemps(W(dir.Path()), ofJson, kStaleWriteTempAge), 2);
  for (const auto& c : cases) EXPECT_EQ(test::FileExists(dir.File(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("dir.json.tmp-aB3xYz")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.json.tmp-aB3xYz")));

  // A missing folder counts as nothing to remove.
  EXPECT_EQ(RemoveStaleWriteTemps(W(dir.File("missing")), ofJson, kStaleWriteTempAge), 0);
}

}  // namespace
}  // namespace ks
