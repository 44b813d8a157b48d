/*
 * Checks how raw file bytes become UTF-8 text plus an encoding, a CRLF flag and a failure reason,
 * under two rule sets that can judge the same bytes differently. Table rows pair bytes with an
 * expected outcome for each rule set; every row is written to a temporary file, read back, then
 * decoded again from memory so that both routes must agree. Caps, the size limit and paths that
 * are not regular files go through the path reader directly. The fixture sets the locale before
 * each test body, because the fallback code page depends on it. Cases in a test share one file
 * name, so they must run one after another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_env.h"
#include "util/text.h"
#include "util/text_file_reader.h"

namespace ks {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// What one set of rules should make of a file.
struct Outcome {
  TextReadFailure failure = TextReadFailure::kNone;
  std::string text;
  TextEncoding encoding = TextEncoding::Utf8;
  // Set by a CR LF pair, not by a lone CR; either way the expected text holds LF.
  bool crlf = false;
};

Outcome Read(std::string text, TextEncoding encoding = TextEncoding::Utf8, bool crlf = false) {
  return Outcome{TextReadFailure::kNone, std::move(text), encoding, crlf};
}
// A refusal must also leave empty text, UTF-8 and no CRLF, so nothing from a partial read reaches
// the caller.
Outcome Refused(TextReadFailure failure) { return Outcome{failure, "", TextEncoding::Utf8, false}; }

class TextFileReaderTest : public ::testing::Test {
 protected:
  TextFileReaderTest() { env_.Set("LC_ALL", "C.UTF-8"); }  // the legacy code page falls back to GB18030

  // Fills the result with wrong values first, so a field the reader forgets to reset shows up as a
  // mismatch. The seeded failure also proves that success clears it, and the return value must
  // agree with that field.
  TextFileContent ReadPath(const std::string& path, const TextReadRules& rules) {
    TextFileContent r;
    r.text = "stale";
    r.encoding = TextEncoding::Ansi;
    r.crlf = true;
    r.failure = TextReadFailure::kRead;
    const bool ok = ReadTextFile(Utf8ToWide(path), rules, r);
    EXPECT_EQ(ok, r.failure == TextReadFailure::kNone);
    return r;
  }
  // Overwrites the same file on every call, so a result must be taken before the next call changes
  // the bytes on disk.
  TextFileContent ReadBytes(const std::string& bytes, const TextReadRules& rules) {
    WriteFileBytes(dir_.File("f"), bytes);
    return ReadPath(dir_.File("f"), rules);
  }
  // The label names the rule set and the row, since a failed check would otherwise point only at
  // these shared lines.
  void Expect(const std::string& bytes, const TextReadRules& rules, const Outcome& want,
              const std::string& label) {
    const TextFileContent r = ReadBytes(bytes, rules);
    EXPECT_EQ(r.failure, want.failure) << label << ": " << TextReadFailureText(r.failure);
    EXPECT_EQ(r.text, want.text) << label;
    EXPECT_EQ(r.encoding, want.encoding) << label;
    EXPECT_EQ(r.crlf, want.crlf) << label;
    // Bytes already in memory come out exactly as the file they were read from.
    TextFileContent decoded;
    EXPECT_EQ(DecodeTextBytes(bytes, rules, decoded), want.failure == TextReadFailure::kNone) << label;
    EXPECT_EQ(decoded.failure, r.failure) << label;
    EXPECT_EQ(decoded.text, r.text) << label;
    EXPECT_EQ(decoded.encoding, r.encoding) << label;
  }

  // The framework builds a new fixture for each test, so files written here are not reused by
  // another test.
  TempDir dir_;
  test::ScopedEnv env_;
};

// Writes the low byte first, without a mark: U+4E2D becomes 2D 4E. Surrogates pass through one
// unit at a time, so a lone one can be encoded on purpose.
std::string Utf16Le(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::string Utf16Be(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

// `n` bytes 0x1F spread over 8192 bytes of text, and more past the examined window.
std::string WithControls(std::size_t n) {
  std::string s(8192, 'a');
  // The step of 40 keeps the writes inside the 8192 bytes only while n is at most 205 (204 * 40 =
  // 8160). For 164 the last index is 6520.
  for (std::size_t i = 0; i < n; ++i) s[i * 40] = '\x1F';
  // If this tail were counted, the 163-byte case would reach 263 and be refused.
  return s + std::string(100, '\x1F');
}

TEST_F(TextFileReaderTest, AttachmentAndNotepadRulesOverTheSameFiles) {
  std::string nulEarly(100, 'a');
  nulEarly[40] = '\0';
  // The zero byte sits at offset 9000, past the first 8192. It is built by count because a plain
  // literal would end at the zero.
  const std::string nulLate = std::string(9000, 'a') + std::string(1, '\0') + "b";
  std::string colours;
  // Each 13-byte line holds two escape bytes, about 15 percent, far more than the control-byte
  // rows further down.
  for (int i = 0; i < 10; ++i) colours += "\x1B[31mred\x1B[0m\n";
  // 2 percent of 8192 is 163.84, so the rows with 163 and 164 control bytes lie on either side of
  // that share.
  const std::string controls164 = WithControls(164);
  const Outcome binary = Refused(TextReadFailure::kBinary);

  const struct {
    const char* label;
    std::string bytes;
    Outcome attachment;
    // The columns differ for broken bytes too: the code page pairs E4 B8 into one character and
    // strands AD, while UTF-8 takes E4 B8 AD as one.
    Outcome notepad;
  } cases[] = {
      {"empty", "", Read(""), Read("")},
      {"utf-8", "a\nb 中", Read("a\nb 中"), Read("a\nb 中")},
      {"utf-8 mark, crlf", "\xEF\xBB\xBFone\r\ntwo\r\n", Read("one\ntwo\n", TextEncoding::Utf8Bom, true),
       Read("one\ntwo\n", TextEncoding::Utf8Bom, true)},
      {"mark only", "\xEF\xBB\xBF", Read("", TextEncoding::Utf8Bom), Read("", TextEncoding::Utf8Bom)},
      {"lone cr", "one\rtwo", Read("one\ntwo"), Read("one\ntwo")},
      {"cr cr lf", "a\r\r\nb", Read("a\n\nb", TextEncoding::Utf8, true),
       Read("a\n\nb", TextEncoding::Utf8, true)},
      {"tab, vt, ff, crlf", "a\t\v\f\r\nb", Read("a\t\v\f\nb", TextEncoding::Utf8, true),
       Read("a\t\v\f\nb", TextEncoding::Utf8, true)},
      {"utf-16 le mark", "\xFF\xFE" + Utf16Le(u"中文\r\nx"), Read("中文\nx", TextEncoding::Utf16Le, true),
       Read("中文\nx", TextEncoding::Utf16Le, true)},
      {"utf-16 be mark", "\xFE\xFF" + Utf16Be(u"中文 and 😀"), Read("中文 and 😀", TextEncoding::Utf16Be),
       Read("中文 and 😀", TextEncoding::Utf16Be)},
      // Its zero bytes do not make a marked UTF-16 file binary.
      {"utf-16 le mark, ascii", "\xFF\xFE" + Utf16Le(u"hello world\n"),
       Read("hello world\n", TextEncoding::Utf16Le), Read("hello world\n", TextEncoding::Utf16Le)},
      // Without the mark only the attachment guesses; the notepad sees zero bytes.
      {"utf-16 le unmarked", Utf16Le(u"hello world\n"), Read("hello world\n", TextEncoding::Utf16Le), binary},
      {"utf-16 be unmarked", Utf16Be(u"hello world\n"), Read("hello world\n", TextEncoding::Utf16Be), binary},
      {"gb18030, crlf", "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\r\nok",
       Read("中文文本\nok", TextEncoding::Ansi, true), Read("中文文本\nok", TextEncoding::Ansi, true)},
      {"utf-8 mark, then gb18030", "\xEF\xBB\xBF\xD6\xD0\xCE\xC4", Read("中文", TextEncoding::Ansi),
       Read("中文", TextEncoding::Ansi)},
      // C3 A9 is also a GBK pair: valid UTF-8 never goes through the code page.
      {"utf-8 that is also gbk", "caf\xC3\xA9", Read("café"), Read("café")},
      // 0xFF is no byte of GB18030 either: the notepad keeps the UTF-8 reading.
      {"broken utf-8, broken gb18030", "a\xFF\xE4\xB8\xAD\n", Read("a\uFFFD涓\uFFFD\n", TextEncoding::Ansi),
       Read("a\uFFFD中\n")},
      {"utf-8 cut off at the end", "ab\xE4", Read("ab\uFFFD", TextEncoding::Ansi), Read("ab\uFFFD")},
      {"zero byte in the first 100", nulEarly, binary, binary},
      {"zero byte past 8 KB", nulLate, Read(nulLate), binary},
      {"backspace", "abc\x08", binary, Read("abc\x08")},
      {"terminal colours", colours, binary, Read(colours)},
      {"163 control bytes in 8192", WithControls(163), Read(WithControls(163)), Read(WithControls(163))},
      {"164 control bytes in 8192", controls164, binary, Read(controls164)},
      {"zero byte after a utf-8 mark",
       std::string("\xEF\xBB\xBF"
                   "ab\0c",
                   7) +
           std::string(8, 'x'),
       binary, binary},
  };
  for (const auto& c : cases) {
    // A cap of 0 means no cap: the row with a late zero byte expects all 9002 bytes back.
    Expect(c.bytes, AttachmentTextRules(0), c.attachment, std::string("attachment, ") + c.label);
    Expect(c.bytes, NotepadTextRules(), c.notepad, std::string("notepad, ") + c.label);
  }
}

TEST_F(TextFileReaderTest, CapCutsWithoutSplittingACharacter) {
  std::string chinese;
  for (int i = 0; i < 100000; ++i) chinese += "中";  // 300000 bytes
  TextFileContent r = ReadBytes(chinese, AttachmentTextRules(262144));
  ASSERT_EQ(r.failure, TextReadFailure::kNone);
  EXPECT_EQ(r.encoding, TextEncoding::Utf8);
  // 262144 / 3 * 3 is 262143, so the cap lands one byte into a character. That byte must be
  // dropped; kept, it would make the text invalid UTF-8 and bring in the code page.
  EXPECT_EQ(r.text, chinese.substr(0, 262144 / 3 * 3));
  TextFileContent decoded;
  ASSERT_TRUE(DecodeTextBytes(chinese, AttachmentTextRules(262144), decoded));
  EXPECT_EQ(decoded.text, r.text);

  const struct {
    const char* label;
    std::string bytes;
    // Counted in bytes of the file, before decoding. A cap of 2 on "a\r\nb" leaves "a\r", whose
    // lone CR still becomes LF.
    std::uint64_t cap;
    std::string text;
  } cases[] = {
      {"a cap past the end changes nothing", "abc中", 100, "abc中"},
      {"the cap cuts the first character", "中文", 2, ""},
      {"the cap cuts before a cr lf pair", "a\r\nb", 2, "a\n"},
  };
  for (const auto& c : cases) {
    r = ReadBytes(c.bytes, AttachmentTextRules(c.cap));
    EXPECT_EQ(r.failure, TextReadFailure::kNone) << c.label;
    EXPECT_EQ(r.text, c.text) << c.label;
    EXPECT_EQ(r.encoding, TextEncoding::Utf8) << c.label;
  }
}

TEST_F(TextFileReaderTest, FilesOverTheWholeLimit) {
  const std::string big = dir_.File("big.log");
  // One byte over the limit, the smallest size that must be refused.
  const std::string text = std::string(kTextFileWholeLimit, 'a') + "\n";
  WriteFileBytes(big, text);

  TextFileContent r = ReadPath(big, AttachmentTextRules(0));
  EXPECT_EQ(r.failure, TextReadFailure::kTooLarge);
  EXPECT_EQ(TextReadFailureText(r.failure), "文件超过 32 MB，编辑器打开会卡死，建议用专业编辑器");
  EXPECT_EQ(r.text, "");
  // With a cap only the start of the file is needed, so its full size is no reason to refuse it.
  r = ReadPath(big, AttachmentTextRules(4));
  EXPECT_EQ(r.failure, TextReadFailure::kNone);
  EXPECT_EQ(r.text, "aaaa");
  // The notepad edits the whole file, so it reads it at any size.
  r = ReadPath(big, NotepadTextRules());
  EXPECT_EQ(r.failure, TextReadFailure::kNone);
  // The text has no CR, so newline conversion cannot change its length.
  EXPECT_EQ(r.text.size(), text.size());

  // At the limit exactly the file is read whole, then judged as any other.
  const std::string exact = dir_.File("exact.txt");
  WriteFileBytes(exact, "");
  // Growing the empty file fills it with zero bytes. The expected binary verdict, rather than too
  // large, shows that the limit itself is still accepted and the content gets examined.
  ASSERT_EQ(::truncate(exact.c_str(), static_cast<off_t>(kTextFileWholeLimit)), 0);
  EXPECT_EQ(ReadPath(exact, AttachmentTextRules(0)).failure, TextReadFailure::kBinary);
}

TEST_F(TextFileReaderTest, OnlyRegularFilesAreOpened) {
  // A FIFO would block a plain open until someone writes; it is refused at once.
  const std::string fifo = dir_.File("pipe.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A missing name, a directory and a FIFO must all give the same open failure under both rule
  // sets.
  for (const std::string& path : {dir_.File("missing"), dir_.Path(), fifo}) {
    for (const TextReadRules& rules : {AttachmentTextRules(262144), NotepadTextRules()}) {
      const TextFileContent r = ReadPath(path, rules);
      EXPECT_EQ(r.failure, TextReadFailure::kOpen) << path;
      EXPECT_EQ(r.text, "") << path;
    }
  }
  EXPECT_EQ(TextReadFailureText(TextReadFailure::kOpen), "打不开文件（不存在，或正被别的程序占用）");
  EXPECT_EQ(TextReadFailureText(TextReadFailure::kBinary),
            "这不是文本文件（二进制内容），强行打开只会是一屏乱码");
  EXPECT_EQ(TextReadFailureText(TextReadFailure::kNone), "");
}

TEST(Utf16BytesToUtf8, SwapsBigEndianAndPadsAnOddByte) {
  EXPECT_EQ(Utf16BytesToUtf8(Utf16Le(u"a中"), false), "a中");
  EXPECT_EQ(Utf16BytesToUtf8(Utf16Be(u"a中"), true), "a中");
  // The odd last byte counts as the low half of a unit in both byte orders, so "b" stays U+0062
  // and does not become U+6200 in the big-endian case.
  EXPECT_EQ(Utf16BytesToUtf8(Utf16Le(u"a") + "b", false), "ab");
  EXPECT_EQ(Utf16BytesToUtf8(Utf16Be(u"a") + "b", true), "ab");
  EXPECT_EQ(Utf16BytesToUtf8(Utf16Le(u"\xD83D"), false), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(Utf16BytesToUtf8("", true), "");
}

}  // namespace
}  // namespace ks
