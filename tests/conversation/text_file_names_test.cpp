#include <gtest/gtest.h>

#include "conversation/text_file_names.h"
#include "util/text.h"

namespace ks {
namespace {

TEST(IsTextFileName, ExtensionsAndBareNames) {
  const struct {
    const char* path;
    bool text;
  } cases[] = {
      {"report.TXT", true},
      {"C:\\src\\Main.CPP", true},
      {"/home/u/notes.md", true},
      {"/repo/.gitignore", true},
      {".clang-format", true},
      {"Makefile", true},
      {"/src/LICENSE", true},
      {"README", true},
      {"C:\\my.dir\\Makefile", true},  // the dot is in a folder name
      {"/my.dir/data", false},
      {"archive.zip", false},
      {"photo.png", false},
      {"data.bin", false},
      {"Dockerfile.dev", false},  // an unknown extension is not rescued by the name table
      {"notes.", false},
      {"报告.Md", true},
      {"文件.ＴＸＴ", false},  // only A to Z are folded
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTextFileName(Utf8ToWide(c.path)), c.text) << c.path;
  }
}

}  // namespace
}  // namespace ks
