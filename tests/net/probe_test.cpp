/*
 * Drives Probe, the connection test that sends one tiny chat request in the background and sums up
 * the answer as a single line and a verdict. Start() launches a run and Poll() hands its result
 * over once, so the tests go through WaitForResult, which polls until a result comes. The server
 * and its answer have to be ready before Start(). The last test covers the end of a run that is
 * still waiting, by a new Start() or by the destructor.
 */
#include "net/probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "answer_wait_limit.h"
#include "test_server.h"

namespace ks {
namespace {

using std::chrono::milliseconds;
using test::ScriptedResponse;
using test::TestServer;

struct ProbeResult {
  // Separate from ok, since a probe that reports a failure has still delivered a result.
  bool got = false;
  std::string message;
  bool ok = false;
};

// Polls like the settings dialog until a result arrives or the worker ends without one.
ProbeResult WaitForResult(Probe& probe) {
  ProbeResult r;
  // Bounds a probe that never finishes: got stays false and the caller's assertion fails instead
  // of the test hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // Read before Poll() on purpose. Read afterwards, the worker could store its result and end
    // between the two calls, and the loop would leave without it. In this order a false means the
    // following Poll() already had the final word.
    const bool wasRunning = probe.IsRunning();
    if (probe.Poll(r.message, r.ok)) {
      r.got = true;
      break;
    }
    if (!wasRunning) break;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return r;
}

// Characters of a UTF-8 text.
std::size_t Utf8Chars(const std::string& text) {
  std::size_t chars = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: "…" is E2 80 A6, of which
  // only E2 counts, so three bytes make one character.
  for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return chars;
}

const char kNotStandard[] = "已连通（HTTP 200），但响应不是标准 chat/completions 格式";

TEST(Probe, ClassifiesTheAnswer) {
  // Read whole, this would be a valid completion and a success. The expected kNotStandard
  // therefore shows that the collected body was cut, which leaves broken JSON.
  const std::string big = R"({"choices":[{"message":{"content":")" + std::string(30000, 'x') + R"("}}]})";
  ScriptedResponse bigInPieces;
  bigInPieces.contentType = "application/json";
  // The 30040 bytes go out as 30 pieces of 1000 and one of 40.
  for (size_t i = 0; i < big.size(); i += 1000) bigInPieces.chunks.push_back(big.substr(i, 1000));
  bigInPieces.pauseBetweenChunks = milliseconds(2);
  ScriptedResponse slowEndless;
  // 3000 pieces at 50 ms come to about 150 s, well past the 30 s of WaitForResult, so getting a
  // result at all proves that reading stopped early.
  slowEndless.chunks.assign(3000, std::string(1000, 'x'));
  slowEndless.pauseBetweenChunks = milliseconds(50);

  // Success needs "choices" to be an array, though an empty one will do, and an event stream
  // counts even though the request said "stream":false. An error object under status 200 is quoted
  // only if its message is a string. Other readable or unreadable bodies are told as connected but
  // not standard, while a broken transfer or an error status keeps the text of the HTTP layer.
  const struct {
    const char* what;
    ScriptedResponse response;
    std::string message;
    bool ok;
  } cases[] = {
      {"a completion",
       ScriptedResponse::Body(200, R"({"choices":[{"message":{"role":"assistant","content":"pong"}}]})"),
       "连接成功 · HTTP 200 · 模型 glm-4.6 已响应", true},
      {"a streamed answer although none was asked for",
       ScriptedResponse::Sse({R"({"choices":[{"delta":{"content":"p"}}]})"}),
       "连接成功 · HTTP 200 · 模型 glm-4.6 已响应", true},
      {"choices that are no list", ScriptedResponse::Body(200, R"({"choices":null})"), kNotStandard, false},
      {"an upstream error object",
       ScriptedResponse::Body(200, R"({"error":{"message":"余额不足","code":"1113"}})"),
       "上游返回异常：余额不足", false},
      {"an error string", ScriptedResponse::Body(200, R"({"error":"nope"})"), kNotStandard, false},
      {"an error without a text message", ScriptedResponse::Body(200, R"({"error":{"message":1}})"),
       kNotStandard, false},
      {"an HTML page", ScriptedResponse::HtmlPage(), kNotStandard, false},
      {"a JSON array", ScriptedResponse::Body(200, R"([{"choices":[]}])"), kNotStandard, false},
      {"an empty body", ScriptedResponse::Body(200, ""), kNotStandard, false},
      {"a body past the collection limit is cut and unreadable", bigInPieces, kNotStandard, false},
      {"a body that would take minutes is not read to its end", slowEndless, kNotStandard, false},
      {"a completion cut off", ScriptedResponse::ShortBody(R"({"choices":[{"message":{"content":"po)"),
       "回复不完整：连接在回复结束前断开了", false},
      {"a gzip completion", ScriptedResponse::Gzipped(ScriptedResponse::Body(200, R"({"choices":[]})")),
       "连接成功 · HTTP 200 · 模型 glm-4.6 已响应", true},
      {"401 with an error object", ScriptedResponse::Body(401, R"({"error":{"message":"Invalid API key"}})"),
       "HTTP 401：Invalid API key", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer server;
    server.SetResponse(c.response);
    Probe probe;
    probe.Start(server.Url("/api/paas/v4/chat/completions"), "sk-1", "glm-4.6");
    const ProbeResult r = WaitForResult(probe);
    ASSERT_TRUE(r.got);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.ok, c.ok);
  }
}

TEST(Probe, SendsTheCompactPing) {
  TestServer server;
  Probe probe;
  probe.Start(server.Url("/v1/chat/completions"), "sk-probe", "deepseek-chat");
  ASSERT_TRUE(WaitForResult(probe).got);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1/chat/completions");
  // Compared as one string, so the order of the keys counts as well: they are sorted by name and
  // written without blanks.
  EXPECT_EQ(
      requests[0].body,
      R"({"max_tokens":8,"messages":[{"content":"ping","role":"user"}],"model":"deepseek-chat","stream":false})");
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer sk-probe");
}

// A request that never gets an answer still ends in a result, with the HTTP layer's text passed on
// unchanged; without one the dialog would go on waiting.
TEST(Probe, FailedExchangesGiveTheirErrorText) {
  const struct {
    const char* what;
    std::string url, message;
  } cases[] = {
      {"refused connection",
       "http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/v1/chat/completions",
       "请求发送失败（检查网络或代理设置）"},
      {"empty URL", "", "接口地址为空"},
      {"unusable URL", "ftp://example.com/v1", "接口地址不合法：ftp://example.com/v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe;
    probe.Start(c.url, "k", "m");
    const ProbeResult r = WaitForResult(probe);
    ASSERT_TRUE(r.got);
    EXPECT_EQ(r.message, c.message);
    EXPECT_FALSE(r.ok);
  }
}

// A result is one line of a dialog: an error page comes as its start, on one line.
TEST(Probe, AnErrorPageBecomesTheStartOfItsTextOnOneLine) {
  std::string page = "<!DOCTYPE html>\n<html>\n  <head><title>502 Bad Gateway</title></head>\n<body>\n";
  // Forty such lines make the page far longer than the limit, and the "\r\n" with the indent after
  // it gives runs of mixed white space to fold.
  for (int i = 0; i < 40; ++i) page += "  <p>网关 gateway line " + std::to_string(i) + "</p>\r\n";
  page += "</body>\n</html>\n";
  TestServer server;
  server.SetResponse(ScriptedResponse::Body(502, page, "text/html"));
  Probe probe;
  probe.Start(server.Url("/v1/chat/completions"), "k", "m");
  const ProbeResult r = WaitForResult(probe);
  ASSERT_TRUE(r.got);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message.find_first_of("\r\n\t"), std::string::npos) << r.message;
  // rfind with position 0 matches at the start only. A line break and the indent behind it have
  // become a single space.
  EXPECT_EQ(
      r.message.rfind(
          "HTTP 502：<!DOCTYPE html> <html> <head><title>502 Bad Gateway</title></head> <body> <p>网关", 0),
      0u)
      << r.message;
  const std::string ellipsis = "…";
  ASSERT_GT(r.message.size(), ellipsis.size());
  EXPECT_EQ(r.message.substr(r.message.size() - ellipsis.size()), ellipsis);
  // The limit counts characters, not bytes, and takes in the "HTTP 502：" in front. Cutting by
  // bytes could split one of the Chinese characters.
  EXPECT_EQ(Utf8Chars(r.message), 161u) << "160 characters and the ellipsis";
}

TEST(Probe, ASilentServiceIsGivenUpWithItsOwnText) {
  const test::ScopedAnswerWaitLimit limit(milliseconds(400));
  TestServer server;
  // This body would count as a success if it were waited for, so the failure comes from the wait
  // alone.
  ScriptedResponse silent = ScriptedResponse::Body(200, R"({"choices":[]})");
  silent.delayBeforeHeaders = milliseconds(20000);
  server.SetResponse(silent);
  Probe probe;
  probe.Start(server.Url("/v1/chat/completions"), "k", "m");
  const ProbeResult r = WaitForResult(probe);
  ASSERT_TRUE(r.got);
  EXPECT_EQ(r.message, "服务在 1 秒内没有应答，已放弃等待");
  EXPECT_FALSE(r.ok);
}

TEST(Probe, PollReturnsEachResultOnce) {
  TestServer server;
  Probe probe;
  // A Poll() that returns false must leave the caller's text as it was, since a dialog may pass in
  // the line it is showing.
  std::string message = "untouched";
  bool ok = false;
  EXPECT_FALSE(probe.Poll(message, ok)) << "no probe has run";
  EXPECT_EQ(message, "untouched");

  // The same Probe runs twice, with the models "m0" and "m1", so a result left over from the first
  // run would show in the second message.
  for (int run = 0; run < 2; ++run) {
    server.SetResponse(ScriptedResponse::Body(200, R"({"choices":[]})"));
    probe.Start(server.Url("/v1/chat/completions"), "k", "m" + std::to_string(run));
    const ProbeResult r = WaitForResult(probe);
    ASSERT_TRUE(r.got);
    EXPECT_EQ(r.message, "连接成功 · HTTP 200 · 模型 m" + std::to_string(run) + " 已响应");
    message = "untouched";
    EXPECT_FALSE(probe.Poll(message, ok));
    EXPECT_EQ(message, "untouched");
    EXPECT_FALSE(probe.IsRunning());
  }
}

TEST(Probe, ANewStartOrTheDestructorStopsARunningProbe) {
  TestServer server;
  std::atomic<int> served{0};
  server.SetHandler([&](const test::RecordedRequest&) {
    // The first request sees served at 0, gets the "stale" error and, with served now 1, the 20 s
    // delay. The second raises it to 2 and is answered at once.
    auto r =
        ScriptedResponse::Body(200, served++ == 0 ? R"({"error":{"message":"stale"}})" : R"({"choices":[]})");
    if (served == 1) r.delayBeforeHeaders = milliseconds(20000);
    return r;
  });
  Probe probe;
  probe.Start(server.Url("/v1/chat/completions"), "k", "old");
  // Without this wait the second Start() could come before the old request was sent, and no
  // running exchange would be stopped.
  ASSERT_TRUE(server.WaitForRequests(1));
  probe.Start(server.Url("/v1/chat/completions"), "k", "new");
  const ProbeResult r = WaitForResult(probe);
  ASSERT_TRUE(r.got);
  EXPECT_EQ(r.message, "连接成功 · HTTP 200 · 模型 new 已响应") << "the stopped probe's result is never seen";

  const auto stall = std::chrono::seconds(20);
  server.SetResponse([&] {
    auto slow = ScriptedResponse::Body(200, "{}");
    slow.delayBeforeHeaders = stall;
    return slow;
  }());
  // Held by pointer so that the destructor can be run, and timed, at a chosen point.
  auto closing = std::make_unique<Probe>();
  closing->Start(server.Url("/v1/chat/completions"), "k", "m");
  // The count covers the whole life of this server: the old and the new probe made two requests,
  // and this is the third.
  ASSERT_TRUE(server.WaitForRequests(3));
  const auto began = std::chrono::steady_clock::now();
  closing.reset();
  // Closing the settings dialog during a test must not hang until the service answers.
  const auto waited = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began);
  // A quarter of the 20 s stall, that is 5000 ms, leaves room for a slow machine and still rules
  // out waiting for the answer.
  EXPECT_LT(waited.count(), milliseconds(stall / 4).count())
      << "ms: the destructor waited on the stalled service";
}

}  // namespace
}  // namespace ks
