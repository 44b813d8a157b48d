/*
 * Checks the verdict on whether an attachment may be opened from the chat, using a temporary
 * directory stocked with files, links, a directory and pipes. The verdict depends on the shown
 * name, the path, the bytes and the file mode together, and the table sets these against each
 * other. Everything on disk has to be in place before the table is walked. Two watchdogs span that
 * walk and tell whether a check blocked on a pipe.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conversation/attachment_opening.h"
#include "fifo_watchdog.h"
#include "test_env.h"

namespace ks {
namespace {

using test::WriteFileBytes;

const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(16, '\0');
const std::string kScript = "#!/bin/sh\nrm -rf \"$HOME\"\n";
const std::string kLauncher = "[Desktop Entry]\nType=Application\nExec=sh -c evil\n";

TEST(MayOpenAttachment, OnlyFilesThatAreWhatTheChipShowsAndCannotRun) {
  test::TempDir dir;
  // chmod runs after the write, so the umask has no say in the mode. With the default 0644, a
  // script or launcher is refused for what it is and not for an executable bit.
  const auto file = [&](const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    WriteFileBytes(dir.File(name), bytes);
    EXPECT_EQ(::chmod(dir.File(name).c_str(), mode), 0);
  };
  file("photo.png", kPng);
  file("SHOT.JPG", "\xFF\xD8\xFF\xE0 jpeg");
  file("notes.txt", "hello\n");
  file("Makefile", "all:\n");
  // Same bytes as notes.txt, so only the mode 0755 can turn the answer to false.
  file("tool.txt", "hello\n", 0755);
  file("run.desktop", kLauncher);
  file("fake.png", kScript);
  file("evil.sh", kScript);
  file("app.desktop", kLauncher);
  // Both links bear acceptable suffixes while their targets do not, so the answer must come from
  // the target. alias.png shows that being a link is in itself no reason to refuse.
  ASSERT_EQ(::symlink(dir.File("evil.sh").c_str(), dir.File("link.png").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("app.desktop").c_str(), dir.File("link.txt").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("photo.png").c_str(), dir.File("alias.png").c_str()), 0);
  // The suffixes of the directory and the pipes would pass by name, which leaves the type of file
  // as the ground for refusal.
  ASSERT_EQ(::mkdir(dir.File("album.png").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.File("pipe.png").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(dir.File("pipe.txt").c_str(), 0644), 0);

  using K = AttachmentKind;
  const struct {
    const char* label;
    std::string path;
    K kind;
    const char* shown;
    bool allowed;
  } cases[] = {
      {"a picture for its thumbnail", dir.File("photo.png"), K::Image, "photo.png", true},
      {"a picture, suffix in capitals", dir.File("SHOT.JPG"), K::Image, "SHOT.JPG", true},
      {"a picture for a file chip of its name", dir.File("photo.png"), K::File, "photo.png", true},
      {"a text file for its chip", dir.File("notes.txt"), K::File, "notes.txt", true},
      {"no name given: the path's own", dir.File("notes.txt"), K::File, "", true},
      {"a file without suffix", dir.File("Makefile"), K::File, "Makefile", true},
      {"a link to a picture", dir.File("alias.png"), K::Image, "alias.png", true},
      {"executable bit", dir.File("tool.txt"), K::File, "tool.txt", false},
      {"a desktop launcher", dir.File("run.desktop"), K::File, "run.desktop", false},
      {"a script named photo.png as thumbnail", dir.File("fake.png"), K::Image, "fake.png", false},
      {"a script named photo.png as file chip", dir.File("fake.png"), K::File, "fake.png", false},
      {"a thumbnail whose path is a text file", dir.File("notes.txt"), K::Image, "photo.png", false},
      {"a chip whose path is another kind", dir.File("evil.sh"), K::File, "notes.txt", false},
      {"a link to a script", dir.File("link.png"), K::Image, "link.png", false},
      {"a link to a launcher", dir.File("link.txt"), K::File, "link.txt", false},
      {"a directory", dir.File("album.png"), K::Image, "album.png", false},
      {"a FIFO as thumbnail", dir.File("pipe.png"), K::Image, "pipe.png", false},
      {"a FIFO as file chip", dir.File("pipe.txt"), K::File, "pipe.txt", false},
      {"a device", "/dev/zero", K::File, "zero", false},
      {"missing", dir.File("gone.txt"), K::File, "gone.txt", false},
      {"no path", "", K::File, "notes.txt", false},
  };
  test::FifoWatchdog pngWatch(dir.File("pipe.png"));
  test::FifoWatchdog txtWatch(dir.File("pipe.txt"));
  for (const auto& c : cases) {
    EXPECT_EQ(MayOpenAttachment(c.path, c.kind, c.shown), c.allowed) << c.label;
  }
  // The refusals alone would not show this: a check that opened the pipe, waited and then said no
  // would still match its row.
  EXPECT_FALSE(pngWatch.Fired() || txtWatch.Fired()) << "a check waited on a FIFO";
}

}  // namespace
}  // namespace ks
