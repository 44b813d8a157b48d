/*
 * Checks how a file on disk becomes UTF-8 text: which names count as text, which encoding is
 * recognised, how line ends are unified, and which files are refused with which sentence. The
 * reading tests go through a fixture that puts bytes or special files into a temporary directory,
 * calls ReadTextFileLimited and gathers its outputs into a ReadResult. Two helpers build UTF-16
 * input, both for those tests and for the direct checks of Utf16BytesToUtf8.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conversation/text_file_names.h"
#include "conversation/text_file_reader.h"
#include "test_env.h"
#include "util/text.h"

namespace ks {
namespace {

using test::TempDir;
using test::WriteFileBytes;

TEST(IsTextFileName, ExtensionsAndBareNames) {
  // Both kinds of slash separate folders, and only what follows the last one is judged:
  // C:\my.dir\Makefile counts as Makefile, and /my.dir/data as data, which has no extension and is
  // no known name.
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

struct ReadResult {
  bool ok = false;
  std::string text;
  TextEncoding encoding = TextEncoding::Utf8;
  bool crlf = false;
  std::string error;
};

class TextFileReaderTest : public ::testing::Test {
 protected:
  // A cap of 0 means that the caller sets none; the reader's own limit for whole files then
  // applies. Each call overwrites the same file f.
  ReadResult Read(const std::string& bytes, std::uint64_t cap = 0) {
    WriteFileBytes(dir_.File("f"), bytes);
    return ReadPath(dir_.File("f"), cap);
  }
  ReadResult ReadPath(const std::string& path, std::uint64_t cap = 0) {
    ReadResult r;
    // The outputs start with wrong values on purpose, so one that the reader leaves unset is
    // noticed: for an empty file Ansi must become Utf8, true must become false, and both strings
    // must end up empty.
    r.text = "stale";
    r.encoding = TextEncoding::Ansi;
    r.crlf = true;
    r.error = "stale";
    r.ok = ReadTextFileLimited(Utf8ToWide(path), cap, r.text, r.encoding, r.crlf, r.error);
    return r;
  }
  TempDir dir_;
  test::ScopedEnv env_;
};

// Low byte first: 中 is U+4E2D and becomes 2D 4E. It works on code units, so a character such as 😀
// goes out as two surrogates. No mark is added; a row that needs one puts it in front.
std::string Utf16Le(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// High byte first: 中 becomes 4E 2D.
std::string Utf16Be(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

TEST_F(TextFileReaderTest, DetectsEncodingsAndNormalisesLineEnds) {
  env_.Set("LC_ALL", "C.UTF-8");  // the legacy code page falls back to GB18030
  // One CR LF pair is enough to set crlf, a lone CR is not. In a\r\r\nb the first CR becomes one
  // line feed and the pair another, so two remain. A UTF-8 mark decides only if the rest is valid
  // UTF-8; otherwise it is dropped and the bytes go through the legacy code page.
  const struct {
    const char* label;
    std::string bytes;
    std::string text;
    TextEncoding encoding;
    bool crlf;
  } cases[] = {
      {"empty", "", "", TextEncoding::Utf8, false},
      {"utf-8", "a\nb 中", "a\nb 中", TextEncoding::Utf8, false},
      {"utf-8 mark, crlf", "\xEF\xBB\xBFone\r\ntwo\r\n", "one\ntwo\n", TextEncoding::Utf8Bom, true},
      {"mark only", "\xEF\xBB\xBF", "", TextEncoding::Utf8Bom, false},
      {"lone cr", "one\rtwo", "one\ntwo", TextEncoding::Utf8, false},
      {"cr cr lf", "a\r\r\nb", "a\n\nb", TextEncoding::Utf8, true},
      {"utf-16 le mark", "\xFF\xFE" + Utf16Le(u"中文\r\nx"), "中文\nx", TextEncoding::Utf16Le, true},
      {"utf-16 be mark", "\xFE\xFF" + Utf16Be(u"中文 and 😀"), "中文 and 😀", TextEncoding::Utf16Be, false},
      {"utf-16 le detected", Utf16Le(u"hello world\n"), "hello world\n", TextEncoding::Utf16Le, false},
      {"utf-16 be detected", Utf16Be(u"hello world\n"), "hello world\n", TextEncoding::Utf16Be, false},
      {"gb18030", "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\r\nok", "中文文本\nok", TextEncoding::Ansi, true},
      {"mark then not utf-8", "\xEF\xBB\xBF\xD6\xD0\xCE\xC4", "中文", TextEncoding::Ansi, false},
  };
  for (const auto& c : cases) {
    const ReadResult r = Read(c.bytes);
    ASSERT_TRUE(r.ok) << c.label << ": " << r.error;
    EXPECT_EQ(r.text, c.text) << c.label;
    EXPECT_EQ(r.encoding, c.encoding) << c.label;
    EXPECT_EQ(r.crlf, c.crlf) << c.label;
    EXPECT_EQ(r.error, "") << c.label;
  }
}

TEST_F(TextFileReaderTest, RefusesBinaryContent) {
  const std::string binary = "这不是文本文件（二进制内容），强行打开只会是一屏乱码";
  std::string withNul(100, 'a');
  // One NUL in 100 bytes is 1 percent, a share that other control bytes may reach, so this row
  // shows that a single NUL is enough to refuse.
  withNul[40] = '\0';
  // The limit falls where 2 percent of 8192 bytes lies, at 163.84: 163 pass, 164 do not. Steps of
  // 40 keep them all inside the window, the last at 163 * 40 = 6520.
  const auto withControls = [](std::size_t n) {
    std::string s(8192, 'a');
    for (std::size_t i = 0; i < n; ++i) s[i * 40] = '\x1F';
    return s + std::string(100, '\x1F');  // past the examined window: not counted
  };
  const struct {
    const char* label;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"one NUL in 100 bytes", withNul, false},
      {"byte 0x08", "abc\x08", false},
      {"163 control bytes in 8192", withControls(163), true},
      {"164 control bytes in 8192", withControls(164), false},
      {"tab, vt, ff, cr, lf", "a\t\v\f\r\nb", true},
      {"NUL after a utf-8 mark",
       std::string("\xEF\xBB\xBF"
                   "ab\0c",
                   7) +
           std::string(8, 'x'),
       false},
  };
  for (const auto& c : cases) {
    const ReadResult r = Read(c.bytes);
    EXPECT_EQ(r.ok, c.ok) << c.label;
    if (!c.ok) {
      EXPECT_EQ(r.error, binary) << c.label;
      // ReadPath had put "stale" here, so an empty text proves that a refusal clears it.
      EXPECT_EQ(r.text, "") << c.label;
    }
  }
}

TEST_F(TextFileReaderTest, CapCutsWithoutSplittingACharacter) {
  std::string chinese;
  for (int i = 0; i < 100000; ++i) chinese += "中";  // 300000 bytes
  const ReadResult r = Read(chinese, 262144);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.encoding, TextEncoding::Utf8);
  // 262144 is 3 * 87381 + 1, so the cap leaves one byte of a further character. That byte is
  // dropped and 262143 remain.
  EXPECT_EQ(r.text, chinese.substr(0, 262144 / 3 * 3));

  // A cap that only trims the tail of valid text changes nothing.
  const ReadResult small = Read("abc中", 100);
  EXPECT_EQ(small.text, "abc中");
  // The cap cuts through the first character: nothing of it is kept.
  const ReadResult first = Read("中文", 2);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.text, "");
  EXPECT_EQ(first.encoding, TextEncoding::Utf8);
}

TEST_F(TextFileReaderTest, ErrorsCarryTheirSentence) {
  const std::string openFailed = "打不开文件（不存在，或正被别的程序占用）";
  EXPECT_EQ(ReadPath(dir_.File("missing")).error, openFailed);
  // A directory gets the same sentence as a missing file.
  EXPECT_EQ(ReadPath(dir_.Path()).error, openFailed);

  // A FIFO would block a plain open until someone writes; it is refused at once.
  const std::string fifo = dir_.File("pipe.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ReadResult pipe = ReadPath(fifo);
  EXPECT_FALSE(pipe.ok);
  EXPECT_EQ(pipe.error, openFailed);

  // Without a cap, a file over 32 MiB is refused; with a cap it is read up to the cap.
  const std::string big = dir_.File("big.log");
  WriteFileBytes(big, "");
  // Truncating upwards fills the file with zero bytes. Those would be refused as binary if they
  // were examined, so getting the size sentence shows that the size is checked first.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kTextFileWholeLimit + 1)), 0);
  ReadResult r = ReadPath(big);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "文件超过 32 MB，编辑器打开会卡死，建议用专业编辑器");
  EXPECT_EQ(r.text, "");
  WriteFileBytes(big, "line\n");
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kTextFileWholeLimit + 1)), 0);
  // The cap ends before the line feed and the zeros behind it, so no NUL reaches the binary check.
  r = ReadPath(big, 4);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "line");
  r = ReadPath(big);
  EXPECT_FALSE(r.ok);

  // A file of exactly the limit passes the size check; the binary sentence, instead of the size
  // one, is the proof.
  const std::string exact = dir_.File("exact.txt");
  WriteFileBytes(exact, "");
  ASSERT_EQ(::truncate(exact.c_str(), static_cast<off_t>(kTextFileWholeLimit)), 0);
  r = ReadPath(exact);  // all zero bytes: read whole, then refused as binary
  EXPECT_EQ(r.error, "这不是文本文件（二进制内容），强行打开只会是一屏乱码");
}

TEST(Utf16BytesToUtf8, SwapsBigEndianAndPadsAnOddByte) {
  EXPECT_EQ(Utf16BytesToUtf8(Utf16Le(u"a中"), false), "a中");
  EXPECT_EQ(Utf16BytesToUtf8(Utf16Be(u"a中"), true), "a中");
  // A byte left over at the end counts as the low byte in either order: 61 00 62 and 00 61 62 both
  // give "ab". Taken as a high byte it would become U+6200.
  EXPECT_EQ(Utf16BytesToUtf8(Utf16Le(u"a") + "b", false), "ab");
  EXPECT_EQ(Utf16BytesToUtf8(Utf16Be(u"a") + "b", true), "ab");
  EXPECT_EQ(Utf16BytesToUtf8(Utf16Le(u"\xD83D"), false), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(Utf16BytesToUtf8("", true), "");
}

}  // namespace
}  // namespace ks
