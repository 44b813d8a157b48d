#include <gtest/gtest.h>

#include <cstdlib>

#include "test_env.h"
#include "util/legacy_codepage.h"

namespace ks {
namespace {

TEST(LegacyCodePageFor, KeepsLegacyCharsetsAndFallsBackToGb18030) {
  const struct {
    const char* charset;
    const char* expected;
  } cases[] = {
      {"UTF-8", "GB18030"},
      {"utf8", "GB18030"},
      {"ANSI_X3.4-1968", "GB18030"},  // what a process that never called setlocale sees
      {"US-ASCII", "GB18030"},
      {"", "GB18030"},
      {"GBK", "GBK"},
      {"BIG5", "BIG5"},
      {"ISO-8859-1", "ISO-8859-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LegacyCodePageFor(c.charset), c.expected) << c.charset;
  }
}

TEST(LegacyCodePage, UsesGb18030UnderUtf8AndPlainLocales) {
  test::ScopedEnv env;
  for (const char* locale : {"C.UTF-8", "C", "no_SUCH.locale"}) {
    env.Set("LC_ALL", locale);
    EXPECT_EQ(LegacyCodePage(), "GB18030") << locale;
  }
  env.Unset("LC_ALL");
  env.Unset("LC_CTYPE");
  env.Unset("LANG");
  EXPECT_EQ(LegacyCodePage(), "GB18030");

  std::string utf8;
  EXPECT_TRUE(LegacyCodePageToUtf8("\xD6\xD0\xCE\xC4 ok", utf8));
  EXPECT_EQ(utf8, "中文 ok");
}

// This test process never calls setlocale; the locale named by the environment must still
// decide the code page. Needs localedef to build a Latin-1 locale in a private folder.
TEST(LegacyCodePage, FollowsALegacyLocaleWithoutSetlocale) {
  test::TempDir dir;
  const std::string cmd =
      "localedef -i en_US -f ISO-8859-1 '" + dir.Path() + "/en_US.ISO-8859-1' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build the test locale";
  test::ScopedEnv env;
  env.Set("LOCPATH", dir.Path());
  env.Set("LC_ALL", "en_US.ISO-8859-1");
  EXPECT_EQ(LegacyCodePage(), "ISO-8859-1");
  std::string utf8;
  EXPECT_TRUE(LegacyCodePageToUtf8("caf\xE9", utf8));
  EXPECT_EQ(utf8, "café");
}

TEST(CodePageToUtf8, ReplacesWhatDoesNotDecodeAndKeepsTheRest) {
  std::string utf8;
  // 0x80 0xFF is no GB18030 character; 0xD6 at the end is half of one.
  EXPECT_FALSE(
      CodePageToUtf8("a\xFF"
                     "b\xD6\xD0\xD6",
                     "GB18030", utf8));
  EXPECT_EQ(utf8,
            "a\xEF\xBF\xBD"
            "b中\xEF\xBF\xBD");
  EXPECT_FALSE(CodePageToUtf8("x\xE9y", "NO-SUCH-CODEPAGE", utf8));
  EXPECT_EQ(utf8, "x\xEF\xBF\xBDy");
  EXPECT_TRUE(CodePageToUtf8("", "GB18030", utf8));
  EXPECT_EQ(utf8, "");
}

}  // namespace
}  // namespace ks
