/*
 * Runs ChatStream against a scripted test server and checks what its caller gets. The usual path
 * is the same throughout: the server is told its response, Start sends the request, and draining
 * until the finished flag comes gathers text, thinking, error and the last report. The script
 * decides where the bytes are cut and how long the gaps last, which brings out split lines, broken
 * connections, stalls and cancellation. A run is expected to report its end once, whether it
 * succeeded, failed or was cancelled.
 */
#include "net/chat_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "stream_test_util.h"
#include "test_server.h"

namespace ks {
namespace {

using std::chrono::milliseconds;
using test::Delta;
using test::DeltaOf;
using test::DrainUntilFinished;
using test::DrainedRun;
using test::ScriptedResponse;
using test::TestServer;

// The body pieces as given, each written on its own after a short pause so they reach the
// client as separate reads.
ScriptedResponse Pieces(std::vector<std::string> pieces) {
  ScriptedResponse r;
  r.chunks = std::move(pieces);
  r.pauseBetweenChunks = milliseconds(20);
  return r;
}

// Adds the blank line that closes an event. Cases about other line endings or a missing line feed
// build their lines by hand instead.
std::string DataLine(const std::string& payload) { return "data: " + payload + "\n\n"; }

// The pieces are raw body bytes, so a case can cut a line anywhere. text and error describe the
// whole run, and an empty error means that it must end without one.
struct StreamCase {
  const char* what;
  std::vector<std::string> pieces;
  std::string text;
  std::string error;
};

// One run against a server that gives `response` (a fresh server, so nothing is left over
// from a connection the previous answer broke off).
DrainedRun RunAgainst(const ScriptedResponse& response) {
  TestServer server;
  server.SetResponse(response);
  // Declared after the server and therefore destroyed before it, so the stream is gone by the time
  // the server shuts down.
  ChatStream stream;
  stream.Start(server.Url("/v1/chat/completions"), "k", "{}");
  return DrainUntilFinished(stream);
}

// One server and one stream serve all the rows, so each row after the first also checks that Start
// carries over no text or error from the run before. The response has to be set before Start, or
// the request could still meet the previous row's answer.
void RunCases(const std::vector<StreamCase>& cases) {
  TestServer server;
  ChatStream stream;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.SetResponse(Pieces(c.pieces));
    stream.Start(server.Url("/v1/chat/completions"), "sk-test", "{}");
    const auto run = DrainUntilFinished(stream);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.text, c.text);
    EXPECT_EQ(run.error, c.error);
  }
}

TEST(ChatStream, ReadsTheEventStream) {
  const std::string hello = Delta("Hello");
  const std::string chinese = "data: " + Delta("你好") + "\n";
  // find gives the character's first byte, and one more puts the cut right after it. The remaining
  // two of its three UTF-8 bytes then arrive with the next piece.
  const size_t insideChar = chinese.find("你") + 1;
  // Some rows ask for more than their titles say. Text after "[DONE]" is still collected, giving
  // "ab". In the CRLF row the second line ends in "\r \r\n", so dropping a single carriage return
  // leaves more whitespace behind, which must do no harm either. In the row of malformed lines the
  // broken JSON must not swallow the lines after it.
  RunCases({
      {"one data line split across pieces",
       {"data: " + hello.substr(0, 30), hello.substr(30) + "\n\n"},
       "Hello",
       ""},
      {"several data lines in one piece",
       {"data: " + Delta("A") + "\n\ndata: " + Delta("B") + "\n\n" + "data: " + Delta("C") + "\n"},
       "ABC",
       ""},
      {"payload directly after the colon", {"data:" + Delta("x") + "\n"}, "x", ""},
      {"comments, field lines, blank lines and empty data lines are skipped",
       {": keep-alive\n\nevent: message\nid: 7\nretry: 10\n", "data:\ndata:    \n\n", DataLine(Delta("ok"))},
       "ok",
       ""},
      {"[DONE] does not end the answer",
       {DataLine(Delta("a")), DataLine("[DONE]"), DataLine(Delta("b"))},
       "ab",
       ""},
      {"CRLF endings and trailing spaces",
       {"data: " + Delta("a") + "  \r\n\r\n", "data: " + Delta("b") + "\r \r\n"},
       "ab",
       ""},
      {"null content, role-only, empty and choice-less chunks add nothing",
       {DataLine(R"({"choices":[{"delta":{"content":null}}]})"),
        DataLine(R"({"choices":[{"delta":{"role":"assistant"}}]})"),
        DataLine(R"({"choices":[{"delta":{}}]})"), DataLine(R"({"choices":[]})"),
        DataLine(R"({"choices":{"delta":{"content":"no"}}})"), DataLine(R"({"choices":[5]})"),
        DataLine(R"({"usage":{"total_tokens":3}})"), DataLine(Delta("z"))},
       "z",
       ""},
      {"a whole completion object on one data line",
       {DataLine(
           R"({"id":"c1","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"完整回答"},"finish_reason":"stop"}]})")},
       "完整回答",
       ""},
      {"empty delta content falls back to the message",
       {DataLine(R"({"choices":[{"delta":{"content":""},"message":{"content":"m"}}]})")},
       "m",
       ""},
      {"only the first choice counts",
       {DataLine(R"({"choices":[{"delta":{}},{"delta":{"content":"second"}}]})")},
       "",
       ""},
      {"malformed lines are dropped one by one",
       {"data: {\"choices\":[{\"delta\":\n", "data: not json\n", DataLine(Delta("fine"))},
       "fine",
       ""},
      {"the last line of a whole body counts without its line feed",
       {DataLine(Delta("kept")), "data: " + Delta(" too")},
       "kept too",
       ""},
      {"a character split across pieces",
       {chinese.substr(0, insideChar), chinese.substr(insideChar)},
       "你好",
       ""},
      {"escaped characters are decoded",
       {DataLine(R"({"choices":[{"delta":{"content":"\u4f60\n\"q\""}}]})")},
       "你\n\"q\"",
       ""},
  });
}

// The content (JSON string text) cut into deltas of one byte each, multi-byte characters
// and escapes kept whole, so a tag is cut at every position.
std::vector<std::string> DeltaPerCharacter(const std::string& content) {
  std::vector<std::string> payloads;
  for (std::size_t at = 0; at < content.size();) {
    std::size_t n = content[at] == '\\' ? 2 : 1;
    while (at + n < content.size() && (static_cast<unsigned char>(content[at + n]) & 0xC0) == 0x80) ++n;
    payloads.push_back(Delta(content.substr(at, n)));
    at += n;
  }
  return payloads;
}

// Thinking models send what they thought in one of three ways; each must reach the caller
// apart from the answer, with the answer unchanged.
TEST(ChatStream, KeepsTheThinkingApartInEveryShape) {
  const std::string usage =
      R"({"choices":[],"usage":{"prompt_tokens":11,"completion_tokens":20,"total_tokens":31,)"
      R"("completion_tokens_details":{"reasoning_tokens":12}}})";
  // In the raw string "\n" stays a backslash and an "n", which the JSON parser later turns into a
  // line feed. The line feeds around the tags must not show up in the result. "a<b" and the final
  // "x</y" begin like tags but are plain text, so whatever is held back while a tag is still
  // possible has to be released again, even at the end of the stream.
  std::vector<std::string> tagged = DeltaPerCharacter(R"(\n<think>\n想一想 a<b\n</think>\n\n答案 x</y)");
  tagged.push_back("[DONE]");
  // The usage values stand in the order prompt, completion, total, reasoning, as the first row
  // shows with 11, 20, 31 and 12. A count the service did not send must stay empty rather than
  // become zero: the second row sends just completion_tokens 7, and the last two rows send none.
  // In the second row "dup" must vanish, because reasoning_content comes in the same delta.
  const struct {
    const char* what;
    std::vector<std::string> payloads;
    std::string thinking, text;
    TokenUsage usage;
  } cases[] = {
      {"reasoning_content deltas, then content, then usage in a chunk without choices",
       {R"({"choices":[{"delta":{"role":"assistant","content":null,"reasoning_content":""}}]})",
        R"({"choices":[{"delta":{"content":null,"reasoning_content":"想"}}]})",
        R"({"choices":[{"delta":{"content":null,"reasoning_content":"一想"}}]})",
        R"({"choices":[{"delta":{"content":"答","reasoning_content":null}}]})", Delta("案"), usage, "[DONE]"},
       "想一想",
       "答案",
       {11, 20, 31, 12}},
      {"reasoning deltas; reasoning_content wins when both come",
       {DeltaOf("reasoning", "想"),
        R"({"choices":[{"delta":{"reasoning":"dup","reasoning_content":"一想"}}]})",
        R"({"choices":[{"delta":{"content":"答案"}}],"usage":{"completion_tokens":7}})"},
       "想一想",
       "答案",
       {std::nullopt, 7, std::nullopt, std::nullopt}},
      {"think tags in the content, cut at every byte", tagged, "想一想 a<b", "答案 x</y", {}},
      {"a lone closing tag", {Delta("想一想"), Delta("</th"), Delta("ink>答案")}, "想一想", "答案", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = RunAgainst(ScriptedResponse::Sse(c.payloads));
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.thinking, c.thinking);
    EXPECT_EQ(run.text, c.text);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.last.usage, c.usage);
    // The optionals are dereferenced right below, so a missing time has to end the test here.
    ASSERT_TRUE(run.last.firstTokenMs && run.last.thinkingMs && run.last.totalMs);
    // Real times vary from run to run, so they are just compared with the total.
    EXPECT_LE(*run.last.firstTokenMs, *run.last.totalMs);
    EXPECT_LE(*run.last.thinkingMs, *run.last.totalMs);
  }
}

TEST(ChatStream, AWholeCompletionGivesItsThinkingAndUsage) {
  // Here the reply is a single JSON body with no "data:" framing. Both shapes must come out the
  // same, with the tags removed from the answer.
  const struct {
    const char* what;
    std::string body;
    std::string thinking, text;
  } cases[] = {
      {"reasoning_content beside the content",
       R"({"choices":[{"message":{"content":"答案","reasoning_content":"想一想"}}],)"
       R"("usage":{"prompt_tokens":3,"completion_tokens":4,"total_tokens":7}})",
       "想一想", "答案"},
      {"think tags in the content",
       R"({"choices":[{"message":{"content":"<think>想一想</think>答案"}}],)"
       R"("usage":{"prompt_tokens":3,"completion_tokens":4,"total_tokens":7}})",
       "想一想", "答案"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = RunAgainst(ScriptedResponse::Body(200, c.body));
    EXPECT_EQ(run.thinking, c.thinking);
    EXPECT_EQ(run.text, c.text);
    EXPECT_EQ(run.error, "");
    // The body gives no reasoning token count, so that field must be empty and not zero.
    EXPECT_EQ(run.last.usage, (TokenUsage{3, 4, 7, std::nullopt}));
  }
}

TEST(ChatStream, AnAnswerWithoutThinkingHasNoThinkingTime) {
  const auto run = RunAgainst(ScriptedResponse::Sse({Delta("a"), Delta("b")}));
  EXPECT_EQ(run.text, "ab");
  EXPECT_EQ(run.thinking, "");
  EXPECT_EQ(run.last.usage, TokenUsage{});
  EXPECT_TRUE(run.last.firstTokenMs);
  // No value at all, rather than zero, is how a caller can tell that the model sent no thinking.
  EXPECT_FALSE(run.last.thinkingMs);
  EXPECT_TRUE(run.last.totalMs);
}

// The answer shown so far has to move when a closing tag comes later on its own; what
// was not yet handed out just changes sides.
TEST(ChatStream, ALateLoneClosingTagMovesTheAnswerAlreadyHandedOut) {
  TestServer server;
  // The pause of 400 ms gives the client time to hand out "Let me think." as answer text before
  // the closing tag shows that it was thinking. Without the gap both deltas could be sorted out
  // before the first drain, and there would be nothing to move.
  server.SetResponse(
      ScriptedResponse::Sse({Delta("Let me think."), Delta("</think>Answer")}, milliseconds(400)));
  ChatStream stream;
  stream.Start(server.Url("/v1/chat/completions"), "k", "{}");
  const auto run = DrainUntilFinished(stream);
  // The move is to be reported once. After it the text is "Answer" alone, although the first delta
  // had already gone out as answer text.
  EXPECT_EQ(run.answerMoves, 1);
  EXPECT_EQ(run.thinking, "Let me think.");
  EXPECT_EQ(run.text, "Answer");
  EXPECT_TRUE(run.last.thinkingMs);
}

TEST(ChatStream, AnErrorInsideTheStreamIsTheRunsError) {
  // An error does not stop the reading: in the third row the "x" that follows is still delivered,
  // while the later "second" does not replace "first". An empty message gives a fixed fallback
  // text, so the run still counts as failed. Objects without a usable message, such as a bare code
  // 429, give neither text nor error.
  RunCases({
      {"error object after some text",
       {DataLine(Delta("部分")), DataLine(R"({"error":{"message":"Rate limit reached","type":"requests"}})")},
       "部分",
       "Rate limit reached"},
      {"error string", {DataLine(R"({"error":"quota exhausted"})")}, "", "quota exhausted"},
      {"the first error is kept",
       {DataLine(R"({"error":{"message":"first"}})"), DataLine(Delta("x")),
        DataLine(R"({"error":"second"})")},
       "x",
       "first"},
      {"an error without a message text", {DataLine(R"({"error":{"message":""}})")}, "", "请求被拒绝"},
      {"errors of other shapes are not recognised",
       {DataLine(R"({"error":{"code":429}})"), DataLine(R"({"error":42})"), DataLine(R"({"error":null})")},
       "",
       ""},
  });
}

// A reply that is cut off or unreadable must end as an error, with the text that did
// arrive kept.
TEST(ChatStream, BrokenOrForeignAnswersEndWithAnError) {
  // Shared by the two oversized rows. 12 MB without a line feed and a single line of 9 MB both
  // exceed the 8 MB named in the message, so these sizes must stay above the limit if it is ever
  // raised.
  const std::string tooLong = "回复中有一行超过 8 MB，不像正常的回复，已停止接收";
  const struct {
    const char* what;
    ScriptedResponse response;
    std::string text, error;
  } cases[] = {
      {"connection dropped mid-answer", ScriptedResponse::CutOff({Delta("部分"), Delta("回答")}), "部分回答",
       "回复不完整：连接在回复结束前断开了"},
      {"body short of its Content-Length", ScriptedResponse::ShortBody(DataLine(Delta("前半"))), "前半",
       "回复不完整：连接在回复结束前断开了"},
      {"an HTML page", ScriptedResponse::HtmlPage(), "",
       "回复不是可识别的格式，开头是：`<!DOCTYPE html> <html><head><title>登录</title></head> "
       "<body><p>请先登录网关</p></body></html>`"},
      {"a gzip body that is no gzip", ScriptedResponse::FalseGzip({Delta("x")}), "",
       "回复无法解码（压缩格式有误或不受支持）"},
      {"a body without line feeds", ScriptedResponse::NoLineFeed(12u * 1024 * 1024), "", tooLong},
      {"one line past the cap", ScriptedResponse::OneHugeLine(9u * 1024 * 1024), "", tooLong},
      {"a plain JSON error with status 200",
       ScriptedResponse::Body(200, R"({"error":{"message":"余额不足"}})"), "", "余额不足"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = RunAgainst(c.response);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.text, c.text);
    EXPECT_EQ(run.error, c.error);
  }
}

TEST(ChatStream, AnswersInAnotherDressAreRead) {
  // The last two rows mark the border to the failures above: a completion without choices and an
  // empty body are valid answers that say nothing, whereas a page of HTML is an error.
  const struct {
    const char* what;
    ScriptedResponse response;
    std::string text;
  } cases[] = {
      {"a gzip stream nobody asked for",
       ScriptedResponse::Gzipped(ScriptedResponse::Sse({Delta("压缩"), Delta("的")})), "压缩的"},
      {"a whole completion without the event-stream framing",
       ScriptedResponse::Body(200, R"({"choices":[{"message":{"role":"assistant","content":"整段"}}]})"),
       "整段"},
      {"a completion with nothing in it", ScriptedResponse::Body(200, R"({"choices":[]})"), ""},
      {"an empty body", ScriptedResponse::Body(200, ""), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = RunAgainst(c.response);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.text, c.text);
    EXPECT_EQ(run.error, "");
  }
}

TEST(ChatStream, SendsTheRequestAsGiven) {
  TestServer server;
  ChatStream stream;
  const std::string body = R"({"messages":[{"content":"你好","role":"user"}],"model":"m","stream":true})";
  stream.Start(server.Url("/v1/chat/completions"), "sk-abc", body);
  // Waits for the run to end, so the request has been received in full before it is looked up.
  DrainUntilFinished(stream);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Compared as a string, so parsing the body and writing it out again on the way, with other
  // spacing or escaped characters, would fail here.
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer sk-abc");
}

TEST(ChatStream, FailuresBecomeTheErrorAndEndTheRunOnce) {
  const struct {
    const char* what;
    // Prepares the server where the case needs it and returns the address to call. It is evaluated
    // as an argument of Start, so the response is in place before the request goes out.
    std::function<std::string(TestServer&)> url;
    std::string error;
  } cases[] = {
      {"HTTP 500 with an error body",
       [](TestServer& s) {
         s.SetResponse(ScriptedResponse::Body(500, R"({"error":{"message":"boom"}})"));
         return s.Url("/v1/chat/completions");
       },
       "HTTP 500：boom"},
      {"refused connection",
       [](TestServer&) {
         return "http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/v1/chat/completions";
       },
       "请求发送失败（检查网络或代理设置）"},
      {"empty URL", [](TestServer&) { return std::string(); }, "接口地址为空"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer server;
    ChatStream stream;
    stream.Start(c.url(server), "k", "{}");
    const auto run = DrainUntilFinished(stream);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.text, "");
    EXPECT_EQ(run.error, c.error);
    EXPECT_FALSE(stream.IsRunning());

    // The error stays readable for the rest of the run; the end is not reported again.
    StreamDrain again;
    // Stale values show that Drain overwrites what the caller passes in: the text must come back
    // empty and finished must drop to false. Drain still returns true here, although the end was
    // already reported, because there is an error to read.
    again.text = "old";
    again.finished = true;
    ASSERT_TRUE(stream.Drain(again));
    EXPECT_EQ(again.text, "");
    EXPECT_EQ(again.error, c.error);
    EXPECT_FALSE(again.finished);
  }
}

TEST(ChatStream, AFreshStreamReportsOneFinishedDrain) {
  ChatStream stream;
  EXPECT_FALSE(stream.IsRunning());
  StreamDrain drained;
  // The fields are filled beforehand to prove that Drain clears them. A stream that was never
  // started hands out its end once, and after that Drain returns false.
  drained.text = "caller's old text";
  drained.thinking = "old thinking";
  drained.error = "x";
  ASSERT_TRUE(stream.Drain(drained));
  EXPECT_TRUE(drained.finished);
  EXPECT_EQ(drained.text, "");
  EXPECT_EQ(drained.thinking, "");
  EXPECT_EQ(drained.error, "");
  EXPECT_FALSE(stream.Drain(drained));
}

TEST(ChatStream, AnEmptyAnswerEndsWithoutTextOrError) {
  TestServer server;
  server.SetResponse(ScriptedResponse::Sse({"[DONE]"}));
  ChatStream stream;
  stream.Start(server.Url("/v1/chat/completions"), "k", "{}");
  const auto run = DrainUntilFinished(stream);
  EXPECT_EQ(run.finished, 1);
  EXPECT_EQ(run.text, "");
  EXPECT_EQ(run.error, "");
  StreamDrain drained;
  // The end was already taken by the helper and there is no error to keep readable, so nothing is
  // left. After a failed run the same call returns true.
  EXPECT_FALSE(stream.Drain(drained));
}

TEST(ChatStream, StartWhileStreamingDiscardsTheOldRun) {
  TestServer server;
  // Picks the answer: the first request sees 0 and gets the slow one, later requests get the new
  // one. It is atomic because the handler may run outside the test's thread.
  std::atomic<int> served{0};
  server.SetHandler([&](const test::RecordedRequest&) {
    if (served++ == 0) {
      // A slow answer that would last a minute, ending in an error, if nobody stopped it.
      std::vector<std::string> old(300, Delta("old"));
      // If anything of the old run leaked into the new one, this error or an "old" in the text
      // would give it away.
      old.push_back(R"({"error":"old failure"})");
      return ScriptedResponse::Sse(old, milliseconds(200));
    }
    return ScriptedResponse::Sse({Delta("new "), Delta("answer")});
  });
  ChatStream stream;
  stream.Start(server.Url("/v1/chat/completions"), "k", "first");
  // Let some of the old answer pile up undrained.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  StreamDrain drained;
  // The old request must have reached the server before the second Start, or there would be no
  // running answer to discard.
  ASSERT_TRUE(server.WaitForRequests(1));
  std::this_thread::sleep_for(milliseconds(500));

  stream.Start(server.Url("/v1/chat/completions"), "k", "second");
  // The deadline of 10 seconds also covers the wait and the sleep above. Playing the old answer to
  // its end takes 300 times 200 ms, which is 60 seconds, so a Start that merely waited for it
  // fails here.
  EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "the old run was not stopped";
  const auto run = DrainUntilFinished(stream);
  // Two starts, yet one reported end: the discarded run must not announce its own.
  EXPECT_EQ(run.finished, 1);
  EXPECT_EQ(run.text, "new answer");
  EXPECT_EQ(run.error, "");
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].body, "second");
  EXPECT_FALSE(stream.Drain(drained));
}

TEST(ChatStream, CancelWhileWaitingEndsTheRunQuietly) {
  TestServer server;
  auto slow = ScriptedResponse::Sse({Delta("late")});
  // Twice the 10 seconds allowed for the drain below, so the run can end in time just by noticing
  // the cancel, not by receiving the answer.
  slow.delayBeforeHeaders = milliseconds(20000);
  server.SetResponse(slow);
  ChatStream stream;
  stream.Start(server.Url("/v1/chat/completions"), "k", "{}");
  ASSERT_TRUE(server.WaitForRequests(1));

  StreamDrain drained;
  // A false Drain while IsRunning is true means that the run is waiting, not that it has ended.
  EXPECT_FALSE(stream.Drain(drained)) << "nothing to report while waiting";
  EXPECT_TRUE(stream.IsRunning());

  stream.Cancel();  // only raises the flag; the worker notices it on its own
  const auto run = DrainUntilFinished(stream, std::chrono::seconds(10));
  EXPECT_EQ(run.finished, 1) << "a cancelled run still ends";
  EXPECT_EQ(run.text, "");
  EXPECT_EQ(run.error, "") << "a stop is not an error";
}

TEST(ChatStream, CancelDuringTheAnswerKeepsWhatArrived) {
  TestServer server;
  // The gap of 3 seconds leaves room to cancel after "one" has arrived and before "two" is sent.
  server.SetResponse(ScriptedResponse::Sse({Delta("one"), Delta("two"), Delta("three")}, milliseconds(3000)));
  ChatStream stream;
  stream.Start(server.Url("/v1/chat/completions"), "k", "{}");
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 2 ms and leaves with the first text, so the cancel falls early in the gap. The
  // deadline keeps a stream that delivers nothing from hanging the test.
  while (received.empty() && std::chrono::steady_clock::now() < deadline) {
    StreamDrain drained;
    if (stream.Drain(drained)) received += drained.text;
    std::this_thread::sleep_for(milliseconds(2));
  }
  EXPECT_EQ(received, "one");
  stream.Cancel();
  const auto run = DrainUntilFinished(stream, std::chrono::seconds(10));
  EXPECT_EQ(run.finished, 1);
  // "one" was already taken by the loop above and must not be handed out a second time.
  EXPECT_EQ(run.text, "");
  EXPECT_EQ(run.error, "");
}

TEST(ChatStream, DestroyingARunningStreamStopsItsWorker) {
  const auto stall = std::chrono::seconds(20);
  TestServer server;
  server.SetResponse(ScriptedResponse::Sse({Delta("a"), Delta("b")}, stall));
  // Held by pointer so that the destructor runs at a chosen point and can be timed.
  auto stream = std::make_unique<ChatStream>();
  stream->Start(server.Url("/v1/chat/completions"), "k", "{}");
  // Makes sure the worker is busy with a request when the stream is destroyed; otherwise the test
  // could pass without stopping anything.
  ASSERT_TRUE(server.WaitForRequests(1));
  const auto began = std::chrono::steady_clock::now();
  stream.reset();
  // Closing the window mid-answer must not hang until the service speaks again.
  const auto waited = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began);
  // A quarter of the 20 second stall is 5000 ms. That leaves a slow machine some room and is still
  // far below the time until the second delta, so a destructor that waits for more data fails.
  EXPECT_LT(waited.count(), milliseconds(stall / 4).count())
      << "ms: the destructor waited on the stalled service";
}

}  // namespace
}  // namespace ks
