// The fast reading of session files must agree with the full JSON parse wherever it
// answers, and answer for the files the program writes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversation/json_fields.h"
#include "conversation/message_json.h"
#include "conversation/session_summary.h"
#include "message_builders.h"
#include "util/json_parse.h"

namespace ks {
namespace {

std::string Describe(const SessionSummary& s) {
  return s.title + "|" + std::to_string(s.updated) + "|" + std::to_string(s.messageCount);
}

// Where the scan answers, the full parse must accept the text and say the same.
void ExpectAgreement(const std::string& text, const std::string& context) {
  SessionSummary scanned, parsed;
  const bool scans = ScanSessionSummary(text, scanned);
  const bool parses = ParseSessionSummary(text, parsed);
  if (scans) {
    ASSERT_TRUE(parses) << context;
    ASSERT_EQ(Describe(scanned), Describe(parsed)) << context;
    ASSERT_EQ(std::signbit(scanned.updated), std::signbit(parsed.updated)) << context;
  }
  SessionSummary read;
  ASSERT_EQ(ReadSessionSummary(text, read), parses) << context;
  if (parses) {
    ASSERT_EQ(Describe(read), Describe(parsed)) << context;
  }
}

TEST(SessionSummary, ScanAgreesWithTheFullParse) {
  const struct {
    std::string text;
    bool scans;            // the fast path is expected to answer (the common forms)
    std::string expected;  // the summary, "" when the text is not a JSON object
  } cases[] = {
      {"{}", true, "未命名对话|0.000000|0"},
      {R"({"title":"你好","updated":1717243200.25,"messages":[{"user":true},{}],"id":"x"})", true,
       "你好|1717243200.250000|2"},
      {" \t\r\n{ \"messages\" : [ 1 , [2,{\"a\":[]}] ] , \"x\":null} \n", true, "未命名对话|0.000000|2"},
      {R"({"title":5,"updated":"soon","messages":{"a":1}})", true, "未命名对话|0.000000|0"},
      {R"({"title":"a\"b\\c\/\b\f\n\r\t\u00e9\u4F60\ud83d\ude00"})", true,
       "a\"b\\c/\b\f\n\r\té你😀|0.000000|0"},
      {R"({"ti\u0074le":"escaped key"})", true, "escaped key|0.000000|0"},
      {"{\"title\":\"tab\x7f and 😀 ok\"}", true, "tab\x7f and 😀 ok|0.000000|0"},
      {R"({"updated":-0})", true, "未命名对话|0.000000|0"},
      {R"({"updated":-12})", true, "未命名对话|-12.000000|0"},
      {R"({"updated":12345678901234567890})", true, "未命名对话|12345678901234567168.000000|0"},
      {R"({"updated":-9223372036854775809})", true, "未命名对话|-9223372036854775808.000000|0"},
      {R"({"updated":2.5e3,"x":[1E-2,-0.0,true,false,null]})", true, "未命名对话|2500.000000|0"},
      // Left to the full parse.
      {R"({"title":"a","title":"b"})", false, "b|0.000000|0"},
      {R"({"messages":[1],"messages":5})", false, "未命名对话|0.000000|0"},
      {"\xEF\xBB\xBF{\"title\":\"bom\"}", false, "bom|0.000000|0"},
      {R"({"updated":1e-400})", false, "未命名对话|0.000000|0"},
      // Not JSON, or not an object.
      {R"({"updated":1e400})", false, ""},
      {R"({"title":"\ud83d"})", false, ""},
      {R"({"title":"\udc00\ud83d"})", false, ""},
      {R"({"title":"\u12G4"})", false, ""},
      {R"({"title":"\x"})", false, ""},
      {"{\"title\":\"\xC0\xAF\"}", false, ""},
      {"{\"title\":\"\xED\xA0\x80\"}", false, ""},
      {"{\"title\":\"\xF4\x90\x80\x80\"}", false, ""},
      {"{\"title\":\"\xE4\xBD\"}", false, ""},
      {"{\"title\":\"raw\ttab\"}", false, ""},
      {std::string("{\"title\":\"nul\0\"}", 15), false, ""},
      {R"({"updated":01})", false, ""},
      {R"({"updated":1.})", false, ""},
      {R"({"updated":-})", false, ""},
      {R"({"updated":.5})", false, ""},
      {R"({"messages":[1,]})", false, ""},
      {R"({"messages":[1 2]})", false, ""},
      {R"({"a":1,})", false, ""},
      {R"({"a" 1})", false, ""},
      {R"({"a":tru})", false, ""},
      {R"({"a":1} x)", false, ""},
      {R"({"a":1}{})", false, ""},
      {R"({"a":[}})", false, ""},
      {"{\"a\":1 /* note */}", false, ""},
      {"[1,2]", false, ""},
      {"\"text\"", false, ""},
      {"", false, ""},
      {"   ", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectAgreement(c.text, c.text);
    SessionSummary scanned, read;
    EXPECT_EQ(ScanSessionSummary(c.text, scanned), c.scans);
    const bool isObject = ReadSessionSummary(c.text, read);
    EXPECT_EQ(isObject, !c.expected.empty());
    if (isObject) {
      EXPECT_EQ(Describe(read), c.expected);
    }
  }
}

std::string Nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The whole document may nest kMaxJsonDepth levels (the object itself is the first); one
// more makes the file unreadable, whichever of the two readings gets to decide.
TEST(SessionSummary, NestingDeeperThanTheLimitMakesTheFileUnreadable) {
  const struct {
    const char* what;
    std::string text;
    bool readable;
  } cases[] = {
      {"member at the limit", "{\"x\":" + Nested(kMaxJsonDepth - 1) + ",\"messages\":[0]}", true},
      {"member past the limit", "{\"x\":" + Nested(kMaxJsonDepth) + ",\"messages\":[0]}", false},
      {"message at the limit", "{\"messages\":[" + Nested(kMaxJsonDepth - 2) + "]}", true},
      {"message past the limit", "{\"messages\":[" + Nested(kMaxJsonDepth - 1) + "]}", false},
      {"empty object past the limit",
       "{\"messages\":[" + std::string(kMaxJsonDepth - 2, '[') + "{}" + std::string(kMaxJsonDepth - 2, ']') +
           "]}",
       false},
      // A member named twice sends the file to the full parse.
      {"full parse past the limit",
       "{\"title\":\"a\",\"title\":\"b\",\"messages\":[" + Nested(kMaxJsonDepth - 1) + "]}", false},
      // Far too deep to build: refused at the limit, not read to the end.
      {"hostile", "{\"messages\":[" + Nested(4 * 1024 * 1024) + "]}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectAgreement(c.text, c.what);
    SessionSummary read;
    EXPECT_EQ(ReadSessionSummary(c.text, read), c.readable);
  }
}

// A session file as the program writes it: prose with escapes, Chinese, a picture, a file.
std::string RealisticSessionFile() {
  std::vector<ChatMessage> messages = {
      test::User("帮我看看这段代码\n\t\"quoted\" \\ path"),
      test::Assistant("好的：\n```cpp\nint main() { return 0; }\n```\n| a | b |\n|---|---|\n| 1 | 2 |"),
  };
  messages[0].images.push_back(test::Image("截图.png", std::string(800, 'Q') + "+/==", "/tmp/截图.png"));
  messages[0].files.push_back(test::File("说明.txt", "/tmp/说明.txt", 1234));
  nlohmann::json doc = {{"id", "20240601-120000"},
                        {"title", "帮我看看这段代码"},
                        {"updated", 1717243200.123456},
                        {"messages", MessagesToJson(messages)}};
  return JsonText(doc);
}

// Damaged copies of a real file: wherever the scan still answers, it must agree.
TEST(SessionSummary, DamagedFilesNeverMakeTheScanDisagree) {
  const std::string original = RealisticSessionFile();
  SessionSummary s;
  ASSERT_TRUE(ScanSessionSummary(original, s));
  const std::string bytes = std::string("\"\\{}[],:0-9eE.+u tfn") + '\x00' + '\x1f' + '\x80' + '\xc3' +
                            '\xe4' + '\xed' + '\xf0' + '\xf4' + '\xff';
  std::uint64_t state = 12345;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  int answered = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text = original;
    const int edits = 1 + static_cast<int>(next(3));
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = next(text.size());
      switch (next(4)) {
        case 0: text[at] = bytes[next(bytes.size())]; break;
        case 1: text.erase(at, 1); break;
        case 2: text.insert(at, 1, bytes[next(bytes.size())]); break;
        default: text.resize(at); break;
      }
    }
    ExpectAgreement(text, "round " + std::to_string(round));
    if (ScanSessionSummary(text, s)) ++answered;
  }
  // Most damage lands inside the picture's data or the texts and leaves valid JSON.
  EXPECT_GT(answered, 200);
}

}  // namespace
}  // namespace ks
