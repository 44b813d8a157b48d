#include "net/sse_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace ks {
namespace {

std::vector<std::string> FeedInTwo(const std::string& body, size_t cut) {
  std::vector<std::string> lines;
  SseLineBuffer buffer;
  const auto collect = [&](const std::string& line) { lines.push_back(line); };
  buffer.Feed(body.data(), cut, collect);
  buffer.Feed(body.data() + cut, body.size() - cut, collect);
  return lines;
}

TEST(SseLineBuffer, GivesTheSameLinesWhereverThePiecesAreCut) {
  const std::string body = "data: {\"a\":\"你好\"}\r\n\r\n: note \nevent: x\n\ndata:[DONE]  \nunterminated";
  const std::vector<std::string> expected = {"data: {\"a\":\"你好\"}", "", ": note", "event: x", "", "data:[DONE]"};
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    EXPECT_EQ(FeedInTwo(body, cut), expected) << "cut at " << cut;
  }
}

TEST(ReadSseLine, TakesTextAndErrorsFromDataLinesOnly) {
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

}  // namespace
}  // namespace ks
