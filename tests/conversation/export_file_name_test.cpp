/*
 * Checks how a conversation title becomes the file name of its JSON export, including the fallback
 * name when nothing usable remains.
 */
#include <gtest/gtest.h>

#include "conversation/export_file_name.h"

namespace ks {
namespace {

TEST(ExportFileName, IsTheTitleMadeSafeForAFileName) {
  const struct {
    const char* title;
    const char* expected;
  } cases[] = {
      {"Rust 里的 Vec", "Rust 里的 Vec.json"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.json"},
      {"line\tbreak\nhere", "line_break_here.json"},
      {"  ..hidden and trailing.. ", "hidden and trailing.json"},
      {"[图片]", "[图片].json"},
      {"", "Kestrane-chat.json"},
      {" . ", "Kestrane-chat.json"},
      {"???", "Kestrane-chat.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExportFileName(c.title), c.expected) << c.title;
}

TEST(ExportFileName, CutsALongTitleAtACharacterBoundary) {
  std::string title;
  // Each character takes three UTF-8 bytes, so the title has 300 bytes and the 60 characters kept
  // have 180; the ellipsis and the suffix come on top.
  for (int i = 0; i < 100; ++i) title += "长";
  std::string expected;
  for (int i = 0; i < 60; ++i) expected += "长";
  EXPECT_EQ(ExportFileName(title), expected + "….json");
}

}  // namespace
}  // namespace ks
