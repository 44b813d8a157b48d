/*
 * Checks how the bytes of a streamed reply become text, thinking, errors and token counts.
 * SseLineBuffer cuts the incoming pieces into lines, ReadSseLine takes the fields from one line,
 * and ReadWholeBody does so for a body read in one go. ScanChunk reads a chunk object and may
 * decline by returning false; ParseChunk is the full parse it is measured against. A scan that
 * answers must give the same four fields as the parse.
 */
#include "net/sse_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace ks {
namespace {

// Flush is not called here, so a last line without its line feed does not show up in the result.
std::vector<std::string> FeedInTwo(const std::string& body, size_t cut) {
  std::vector<std::string> lines;
  SseLineBuffer buffer;
  const auto collect = [&](const std::string& line) { lines.push_back(line); };
  buffer.Feed(body.data(), cut, collect);
  buffer.Feed(body.data() + cut, body.size() - cut, collect);
  return lines;
}

TEST(SseLineBuffer, GivesTheSameLinesWhereverThePiecesAreCut) {
  // The "\r" and the blanks before a line feed are dropped, so ": note " comes out as ": note",
  // and empty lines are delivered as empty strings. Some cuts fall between "\r" and "\n" or inside
  // the bytes of a Chinese character, which must change nothing.
  const std::string body = "data: {\"a\":\"你好\"}\r\n\r\n: note \nevent: x\n\ndata:[DONE]  \nunterminated";
  const std::vector<std::string> expected = {
      "data: {\"a\":\"你好\"}", "", ": note", "event: x", "", "data:[DONE]"};
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    EXPECT_EQ(FeedInTwo(body, cut), expected) << "cut at " << cut;
  }
}

TEST(SseLineBuffer, ALinePastTheCapStopsTheReadingAndIsDropped) {
  std::vector<size_t> lengths;
  const auto collect = [&](const std::string& line) { lengths.push_back(line.size()); };
  SseLineBuffer buffer;
  // The fill loops below reach the cap exactly only while it is a multiple of this 64 KiB piece;
  // otherwise the filling itself would run past it.
  const std::string piece(64 * 1024, 'x');
  // A line exactly at the cap still counts.
  for (size_t fed = 0; fed < kMaxSseLineBytes; fed += piece.size())
    ASSERT_TRUE(buffer.Feed(piece.data(), piece.size(), collect));
  ASSERT_TRUE(buffer.Feed("\n", 1, collect));
  EXPECT_EQ(lengths, std::vector<size_t>{kMaxSseLineBytes});

  // One byte more, without a line feed in sight, and the buffer gives up for good.
  for (size_t fed = 0; fed < kMaxSseLineBytes; fed += piece.size())
    ASSERT_TRUE(buffer.Feed(piece.data(), piece.size(), collect));
  // The "y" is the first byte past the cap. The complete line "z" in the same piece is not
  // delivered either, as the unchanged count at the end shows.
  EXPECT_FALSE(buffer.Feed("y\nz\n", 4, collect));
  EXPECT_TRUE(buffer.Overflowed());
  EXPECT_FALSE(buffer.Feed("data: ok\n", 9, collect));
  EXPECT_EQ(buffer.Flush(), "") << "the over-long line is not kept";
  EXPECT_EQ(lengths.size(), 1u);
}

TEST(ReadWholeBody, ReadsAnswerObjectsAndQuotesAnythingElse) {
  // A body of white space gives neither text nor error. In the quote, line feeds and control bytes
  // turn into spaces, bytes that are not UTF-8 into U+FFFD, and backticks into apostrophes,
  // because backticks enclose the quote. Of 300 letters 100 are kept, followed by an ellipsis.
  const struct {
    std::string body, text, error;
  } cases[] = {
      {"", "", ""},
      {" \r\n\n", "", ""},
      {R"({"choices":[{"message":{"content":"整段"}}]})", "整段", ""},
      {R"({"choices":[]})", "", ""},
      {R"({"error":{"message":"余额不足"}})", "", "余额不足"},
      {"<html>\n<body>维护中</body></html>", "",
       "回复不是可识别的格式，开头是：`<html> <body>维护中</body></html>`"},
      {"\x1f\x8b\x08\xff`x`", "", "回复不是可识别的格式，开头是：`\xef\xbf\xbd \xef\xbf\xbd'x'`"},
      {R"({"error":42})", "", R"(回复不是可识别的格式，开头是：`{"error":42}`)"},
      {std::string(300, 'a'), "", "回复不是可识别的格式，开头是：`" + std::string(100, 'a') + "…`"},
  };
  for (const auto& c : cases) {
    const SseLineResult r = ReadWholeBody(c.body);
    EXPECT_EQ(r.text, c.text) << c.body;
    EXPECT_EQ(r.error, c.error) << c.body;
  }
}

TEST(ReadSseLine, TakesTextAndErrorsFromDataLinesOnly) {
  // The prefix must be "data:" in lower case at the very start of the line; spaces after it are
  // optional. A payload that is no object, such as [DONE], gives nothing, and so does content that
  // is not a string. Text and an error in the same chunk are both kept.
  const struct {
    std::string line, text, error;
  } cases[] = {
      {R"(data: {"choices":[{"delta":{"content":"a"}}]})", "a", ""},
      {R"(data:{"choices":[{"delta":{"content":"a"}}]})", "a", ""},
      {R"(data:   {"choices":[{"message":{"content":"m"}}]})", "m", ""},
      {R"(Data: {"choices":[{"delta":{"content":"a"}}]})", "", ""},
      {R"( data: {"choices":[{"delta":{"content":"a"}}]})", "", ""},
      {"data:", "", ""},
      {"data:   ", "", ""},
      {"data: [DONE]", "", ""},
      {"data: [1,2]", "", ""},
      {"data: \"text\"", "", ""},
      {R"(data: {"choices":[{"delta":{"content":7}}]})", "", ""},
      {R"(data: {"choices":[{"delta":"content"}]})", "", ""},
      {R"(data: {"error":{"message":"limit"},"choices":[{"delta":{"content":"a"}}]})", "a", "limit"},
      {R"(data: {"error":{"message":5}})", "", ""},
  };
  for (const auto& c : cases) {
    const SseLineResult r = ReadSseLine(c.line);
    EXPECT_EQ(r.text, c.text) << c.line;
    EXPECT_EQ(r.error, c.error) << c.line;
  }
}

// Where the scan of a chunk object answers, it must say what the full parse says.
void ExpectChunkAgreement(const std::string& payload, const std::string& context) {
  SseLineResult scanned;
  // A declined payload passes unchecked, so the tests also look at what ScanChunk returns.
  if (!ScanChunk(payload, scanned)) return;
  const SseLineResult parsed = ParseChunk(payload);
  ASSERT_EQ(scanned.text, parsed.text) << context;
  ASSERT_EQ(scanned.thinking, parsed.thinking) << context;
  ASSERT_EQ(scanned.error, parsed.error) << context;
  ASSERT_EQ(scanned.usage, parsed.usage) << context;
}

TEST(ScanChunk, AgreesWithTheFullParse) {
  // `text` and `error` are what ReadSseLine must give whether or not the scan answers. A repeated
  // content, choices or message key makes the scan decline, and the parse takes the last one: "a"
  // then "b" reads as "b". Only the first choice counts, so "second" is not read. An error with an
  // empty message gets a fixed text.
  const struct {
    std::string payload;
    bool scans;
    std::string text, error;
  } cases[] = {
      {R"({"id":"c1","object":"chat.completion.chunk","created":1717171717,"model":"m","choices":[{"index":0,"delta":{"content":"你好\n"},"logprobs":null,"finish_reason":null}]})",
       true, "你好\n", ""},
      {R"({"choices":[{"delta":{"content":"\u4f60\u597d \ud83d\ude00"}}]})", true, "你好 😀", ""},
      {R"({"choices":[{"delta":{"role":"assistant","content":""}}]})", true, "", ""},
      {R"({"choices":[{"delta":{"content":null},"message":{"content":"whole"}}]})", true, "whole", ""},
      {R"({"choices":[{"delta":{"content":"x"}}],"usage":null})", true, "x", ""},
      {R"({"choices":[],"error":{"message":"limit","code":429}})", true, "", "limit"},
      {R"({"error":"plain"})", true, "", "plain"},
      {R"({"error":""})", true, "", "请求被拒绝"},
      {R"({"error":{"message":""}})", true, "", "请求被拒绝"},
      {R"({"error":{"message":3}})", true, "", ""},
      {R"({"error":[1]})", true, "", ""},
      {R"({"choices":[7,{"delta":{"content":"second"}}]})", true, "", ""},
      {R"({"choices":{"delta":{"content":"not an array"}}})", true, "", ""},
      {R"({"choices":[{"delta":"content"}]})", true, "", ""},
      // Left to the full parse.
      {R"({"choices":[{"delta":{}}],"usage":{"prompt_tokens":1,"total_tokens":2.5e1}})", false, "", ""},
      {R"({"choices":[{"delta":{"content":"a","content":"b"}}]})", false, "b", ""},
      {R"({"choices":[],"choices":[{"delta":{"content":"late"}}]})", false, "late", ""},
      {R"({"error":{"message":"a","message":"b"}})", false, "", "b"},
      // Not JSON objects.
      {R"({"choices":[{"delta":{"content":"cut)", false, "", ""},
      {R"([{"choices":[]}])", false, "", ""},
      {R"({"choices":[{"delta":{"content":"x"}}]} trailing)", false, "", ""},
      {"{\"choices\":[{\"delta\":{\"content\":\"\xff\"}}]}", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    ExpectChunkAgreement(c.payload, c.payload);
    SseLineResult scanned;
    EXPECT_EQ(ScanChunk(c.payload, scanned), c.scans);
    const SseLineResult r = ReadSseLine("data: " + c.payload);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(ReadSseLine, TakesTheThinkingAndTheTokenCounts) {
  const std::optional<TokenUsage> none;
  // reasoning_content comes before reasoning unless it is empty: "r" with "rc" gives "rc", "r"
  // with "" gives "r". Text and thinking are looked up separately, so one may come from delta and
  // the other from message. Negative, fractional or quoted counts are dropped, and with none left
  // there is no usage, while a count of 0 is kept.
  const struct {
    std::string payload;
    bool scans;
    std::string text, thinking;
    std::optional<TokenUsage> usage;
  } cases[] = {
      {R"({"choices":[{"delta":{"content":null,"reasoning_content":"想"}}]})", true, "", "想", none},
      {R"({"choices":[{"delta":{"reasoning":"r","reasoning_content":""}}]})", true, "", "r", none},
      {R"({"choices":[{"delta":{"reasoning":"r","reasoning_content":"rc","content":"c"}}]})", true, "c", "rc",
       none},
      {R"({"choices":[{"delta":{"content":"c"},"message":{"reasoning":"m"}}]})", true, "c", "m", none},
      {R"({"choices":[{"delta":{"reasoning_content":5,"reasoning":null}}]})", true, "", "", none},
      {R"({"choices":[{"delta":{"reasoning_content":"a","reasoning_content":"b"}}]})", false, "", "b", none},
      {R"({"choices":[],"usage":{"prompt_tokens":9,"completion_tokens":4,"total_tokens":13}})", false, "", "",
       TokenUsage{9, 4, 13, std::nullopt}},
      {R"({"choices":[{"delta":{"content":"end"}}],"usage":{"completion_tokens":4,)"
       R"("completion_tokens_details":{"reasoning_tokens":3}}})",
       false, "end", "", TokenUsage{std::nullopt, 4, std::nullopt, 3}},
      {R"({"usage":{"prompt_tokens":-1,"completion_tokens":2.5,"total_tokens":"3"}})", false, "", "", none},
      {R"({"usage":{"prompt_tokens":0}})", false, "", "",
       TokenUsage{0, std::nullopt, std::nullopt, std::nullopt}},
      {R"({"usage":[1,2]})", true, "", "", none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    ExpectChunkAgreement(c.payload, c.payload);
    SseLineResult scanned;
    EXPECT_EQ(ScanChunk(c.payload, scanned), c.scans);
    const SseLineResult r = ReadSseLine("data: " + c.payload);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.thinking, c.thinking);
    EXPECT_EQ(r.usage, c.usage);
  }

  // A whole completion: a service that ignored "stream".
  const SseLineResult whole = ReadWholeBody(
      R"({"choices":[{"message":{"content":"","reasoning_content":"只想了"}}],"usage":{"total_tokens":8}})");
  EXPECT_EQ(whole.thinking, "只想了");
  EXPECT_EQ(whole.error, "") << "thinking without an answer is still an answer";
  // The extra parentheses keep the macro from taking the commas in the braces as argument
  // separators.
  EXPECT_EQ(whole.usage, (TokenUsage{std::nullopt, std::nullopt, 8, std::nullopt}));
}

TEST(ScanChunk, DamagedChunksNeverMakeTheScanDisagree) {
  const std::string original =
      R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":{"reasoning_content":"想\n","content":"代码：\n```py\nprint(\"hi\")\n```","reasoning":"r"},"finish_reason":null}],"error":{"message":"late \u00e9"}})";
  // Mostly characters that mean something in JSON, so that edits hit the syntax, then a zero byte
  // and bytes that are not valid UTF-8 alone. The zero byte is added as a char because inside the
  // literal it would end the string.
  const std::string bytes = std::string("\"\\{}[],:0-9eE.u tfn") + '\x00' + '\x80' + '\xe4' + '\xed' + '\xff';
  // The fixed start value gives the same edits in each run, so the round named in a failure can be
  // repeated.
  std::uint64_t state = 99;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so upper ones are used.
    return (state >> 33) % bound;
  };
  int answered = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = original;
    const int edits = 1 + static_cast<int>(next(2));
    // An empty text would make next() divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = next(text.size());
      switch (next(3)) {
        case 0: text[at] = bytes[next(bytes.size())]; break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, 1, bytes[next(bytes.size())]); break;
      }
    }
    ExpectChunkAgreement(text, "round " + std::to_string(round));
    SseLineResult r;
    if (ScanChunk(text, r)) ++answered;
  }
  // Agreement is checked only where the scan answers, so without this floor a scan that declined
  // all 4000 rounds would pass.
  EXPECT_GT(answered, 400);
}

}  // namespace
}  // namespace ks
