/*
 * Runs the URL helpers, the error text builder and the streaming POST against tables of expected
 * results and against a scripted local server. The first three tests are pure text in, text out.
 * The others send real requests, mostly through Post(), which blocks until the exchange ends and
 * gathers end state, status, error text and received bytes in one Outcome. Where a server is used,
 * its answer has to be scripted before the request goes out, and what it recorded is read
 * afterwards. The expected Chinese texts are compared in full, so a change of wording in the HTTP
 * code shows up here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "answer_wait_limit.h"
#include "net/http.h"
#include "test_server.h"

namespace ks {
namespace {

using std::chrono::milliseconds;
using test::ScriptedResponse;
using test::TestServer;

// Surrounding blanks and trailing slashes go first, and a base that is blank gives an empty URL. A
// base with no path gets "/v1" put in, as in "localhost:8080", while one with a path keeps it:
// "/api/paas/v4//" becomes "/api/paas/v4/chat/completions". A base already ending in the endpoint,
// whatever its letter case, gains nothing. A missing scheme is let through here and is refused
// later by HttpPostStream.
TEST(ChatCompletionsUrl, ResolvesTheDocumentedBaseForms) {
  const struct {
    std::string base, url;
  } cases[] = {
      {"", ""},
      {"  \t ", ""},
      {"https://api.example.com/v1", "https://api.example.com/v1/chat/completions"},
      {"https://api.example.com/v1/", "https://api.example.com/v1/chat/completions"},
      {" https://open.example.cn/api/paas/v4// ", "https://open.example.cn/api/paas/v4/chat/completions"},
      {"http://127.0.0.1:11434", "http://127.0.0.1:11434/v1/chat/completions"},
      {"https://x.example/V1/Chat/Completions/", "https://x.example/V1/Chat/Completions"},
      {"localhost:8080", "localhost:8080/v1/chat/completions"},
      {"localhost:8080/v1", "localhost:8080/v1/chat/completions"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChatCompletionsUrl(c.base), c.url) << c.base;
}

TEST(UrlAuthority, IsHostAndPort) {
  const struct {
    std::string url, authority;
  } cases[] = {
      {"https://api.example.com/v1/chat", "api.example.com"},
      {"http://127.0.0.1:11434/v1", "127.0.0.1:11434"},
      {"http://host?q=1", "host"},
      {"host:99/path", "host:99"},
      {"ab", "ab"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlAuthority(c.url), c.authority) << c.url;
}

// The text is taken from error.message, from error when that is a string, or from a top-level
// message. An error member of another shape does not fall back to the top-level message: the body
// with "ignored" is shown raw. An empty body gets a fixed text, so that the status is never
// followed by nothing.
TEST(HttpErrorText, ExtractsTheReadableMessage) {
  const struct {
    std::string body;
    int status;
    std::string text;
  } cases[] = {
      {R"({"error":{"message":"bad key","type":"auth"}})", 401, "HTTP 401：bad key"},
      {R"({"error":"quota exceeded"})", 429, "HTTP 429：quota exceeded"},
      {R"({"message":"not found"})", 404, "HTTP 404：not found"},
      {R"({"error":42})", 400, R"(HTTP 400：{"error":42})"},
      {R"({"error":{"code":1},"message":"ignored"})", 400,
       R"(HTTP 400：{"error":{"code":1},"message":"ignored"})"},
      {"", 502, "HTTP 502：请求被拒绝"},
      {"<html>gateway</html>", 504, "HTTP 504：<html>gateway</html>"},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpErrorText(c.body, c.status), c.text) << c.body;
  // Of the 1000 characters 800 are kept, and the ellipsis marks the cut.
  EXPECT_EQ(HttpErrorText(std::string(1000, 'x'), 500), "HTTP 500：" + std::string(800, 'x') + "…");
}

struct Outcome {
  // The starting values are ones a good exchange cannot leave behind: a status still at -1 means
  // HttpPostStream never wrote it, which differs from the 0 it reports when no status line was
  // read.
  HttpEnd end = HttpEnd::kFailed;
  bool ok = false;  // the answer arrived whole
  int status = -1;
  std::string error;
  std::string received;
  // Counts calls of the data callback, not events: one call may carry part of an event or several.
  int pieces = 0;
};

// The callback writes into the local Outcome by reference, which holds because HttpPostStream
// delivers its data before it returns. A stop and a failure both leave ok false, so tests that
// tell them apart look at end.
Outcome Post(const std::string& url, const std::string& key = "sk-test",
             const std::string& body = R"({"stream":true})", const std::atomic<bool>* cancel = nullptr) {
  Outcome o;
  o.end = HttpPostStream(
      url, key, body,
      [&o](const char* data, size_t n) {
        o.received.append(data, n);
        ++o.pieces;
      },
      o.status, o.error, cancel);
  o.ok = o.end == HttpEnd::kFinished;
  return o;
}

TEST(HttpPostStream, SendsBodyAndHeadersAsGiven) {
  TestServer server;
  server.SetResponse(ScriptedResponse::Body(200, "ok"));
  const std::string body = R"({"messages":[{"content":"你好","role":"user"}]})";
  const Outcome o = Post(server.Url("/v1/chat/completions?x=1"), "sk-abc", body);
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.received, "ok");

  // Kept in a local because r refers into it below.
  const auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& r = reqs[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/v1/chat/completions?x=1");
  EXPECT_EQ(r.body, body);
  EXPECT_EQ(r.Header("User-Agent"), "Kestrane/1.1");
  EXPECT_EQ(r.Header("Authorization"), "Bearer sk-abc");
  // libcurl can add "Expect: 100-continue" to a POST by itself, which makes the body wait for an
  // interim answer.
  EXPECT_FALSE(r.HasHeader("Expect"));
  // Our three headers keep their order.
  std::vector<std::string> ours;
  // The request also carries headers that are not compared here, such as User-Agent, so just the
  // three are picked out and their relative order is checked.
  for (const auto& [k, v] : r.headers) {
    if (k == "Content-Type" || k == "Authorization" || k == "Accept") ours.push_back(k + ": " + v);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type: application/json", "Authorization: Bearer sk-abc",
                                            "Accept: text/event-stream"}));
}

// An empty key means a service that needs none; the header must be absent, not sent as a bare
// "Bearer ". No answer is scripted, so this relies on the server's default one ending in
// kFinished.
TEST(HttpPostStream, EmptyKeySendsNoAuthorization) {
  TestServer server;
  ASSERT_TRUE(Post(server.Url("/v1/chat/completions"), "").ok);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_FALSE(server.Requests()[0].HasHeader("Authorization"));
}

TEST(HttpPostStream, DeliversA200BodyPieceByPieceAsItArrives) {
  TestServer server;
  // The 80 ms pauses keep the three events from reaching the client in a single read. A piece may
  // still be split further, hence at least 3 below and not exactly 3.
  server.SetResponse(ScriptedResponse::Sse({"{\"a\":1}", "{\"a\":2}", "{\"a\":3}"}, milliseconds(80)));
  const Outcome o = Post(server.Url("/v1/chat/completions"));
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.received, "data: {\"a\":1}\n\ndata: {\"a\":2}\n\ndata: {\"a\":3}\n\n");
  EXPECT_GE(o.pieces, 3);
}

const char kCutOff[] = "回复不完整：连接在回复结束前断开了";

// In these cases the status line arrives, so the status stays 200 and the failure shows only in
// the end state and the error. Data already handed to the callback is not taken back: the dropped
// stream still yields its first event. The overlong header ends the exchange before the body, and
// the false gzip fails before a byte is decoded, so both leave received empty.
TEST(HttpPostStream, A200BodyThatDoesNotArriveWholeIsAnError) {
  const struct {
    const char* what;
    ScriptedResponse response;
    std::string received;
    std::string error;
  } cases[] = {
      {"a chunked stream whose connection drops", ScriptedResponse::CutOff({"{\"a\":1}"}),
       "data: {\"a\":1}\n\n", kCutOff},
      {"a body short of its Content-Length", ScriptedResponse::ShortBody("partial"), "partial", kCutOff},
      {"a header line too long to take", ScriptedResponse::OverlongHeader(200 * 1024, {"{}"}), "", kCutOff},
      {"a gzip body that is no gzip", ScriptedResponse::FalseGzip({"{\"a\":1}"}), "",
       "回复无法解码（压缩格式有误或不受支持）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer server;
    server.SetResponse(c.response);
    const Outcome o = Post(server.Url("/v1/chat/completions"));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.received, c.received) << "what arrived is handed on all the same";
  }
}

// Decoding must not depend on the request having offered compression: the callback has to see
// plain event text either way.
TEST(HttpPostStream, AGzipBodyNobodyAskedForIsDecoded) {
  TestServer server;
  server.SetResponse(ScriptedResponse::Gzipped(ScriptedResponse::Sse({"{\"a\":1}", "{\"a\":2}"})));
  const Outcome o = Post(server.Url("/v1/chat/completions"));
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.received, "data: {\"a\":1}\n\ndata: {\"a\":2}\n\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_FALSE(server.Requests()[0].HasHeader("Accept-Encoding")) << "the request asks for no compression";
}

TEST(HttpPostStream, RefusesAKeyWithControlCharacters) {
  // A line break in the key would end the Authorization header and start another. The key with a
  // NUL is built with its length of 4, since the plain literal would end at the NUL and become
  // "sk".
  for (const std::string& key : std::vector<std::string>{"sk-a\r\nX-Injected: 1", "sk-a\nb", "sk\x7f",
                                                         std::string("sk\0x", 4), "sk\tb"}) {
    TestServer server;
    const Outcome o = Post(server.Url("/v1/chat/completions"), key);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.error, "API Key 里有换行或其他控制字符，请重新填写");
    EXPECT_EQ(ApiKeyProblem(key), o.error);
    EXPECT_TRUE(server.Requests().empty()) << "nothing is sent";
  }
  // Bytes above ASCII are no control characters, so a key with Chinese text passes this check, as
  // does the empty key.
  EXPECT_EQ(ApiKeyProblem("sk-正常的Key_123"), "");
  EXPECT_EQ(ApiKeyProblem(""), "");
}

// For an error status the body is collected for the message instead of being streamed, so a caller
// that parses events never sees an error page. The 20000 byte body shows that a long one is still
// cut to 800 characters.
TEST(HttpPostStream, ErrorStatusesBecomeReadableTexts) {
  const struct {
    ScriptedResponse response;
    std::string error;
  } cases[] = {
      {ScriptedResponse::Body(401, R"({"error":{"message":"Incorrect API key"}})"),
       "HTTP 401：Incorrect API key"},
      {ScriptedResponse::Body(502, ""), "HTTP 502：请求被拒绝"},
      {ScriptedResponse::Body(500, std::string(20000, 'e'), "text/plain"),
       "HTTP 500：" + std::string(800, 'e') + "…"},
  };
  for (const auto& c : cases) {
    TestServer server;
    server.SetResponse(c.response);
    const Outcome o = Post(server.Url("/v1/chat/completions"));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.status, c.response.status);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.received, "") << "error bodies never reach the data callback";
  }
}

// These are refused with status 0, as no answer was read. The address without a scheme is one that
// ChatCompletionsUrl lets through, so this is where the user learns of it. Port 99999 lies above
// the highest port, 65535, and the host name of 256 characters is longer than DNS allows.
TEST(HttpPostStream, RefusesUrlsItCannotUse) {
  const std::string host256(256, 'h');
  const struct {
    std::string url, error;
  } cases[] = {
      {"", "接口地址为空"},
      {"   ", "接口地址为空"},
      {"localhost:8080/v1/chat/completions", "接口地址不合法：localhost:8080/v1/chat/completions"},
      {"http://127.0.0.1:99999/v1", "接口地址不合法：http://127.0.0.1:99999/v1"},
      {"http://" + host256 + "/v1", "接口地址不合法：http://" + host256 + "/v1"},
      {"ftp://example.com/v1", "接口地址不合法：ftp://example.com/v1"},
  };
  for (const auto& c : cases) {
    const Outcome o = Post(c.url);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.error, c.error);
  }
}

TEST(HttpPostStream, RefusedConnectionIsASendFailure) {
  const Outcome o = Post("http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/v1/chat/completions");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.error, "请求发送失败（检查网络或代理设置）");
}

// A service that takes the request and then keeps silent is another fault than one that
// refuses it, and is told as such; one that stops halfway through its answer too.
TEST(HttpPostStream, ASilentServiceIsGivenUpWithItsOwnText) {
  // The shortened wait holds for this scope. The texts speak of whole seconds, and 400 ms is told
  // as 1 second rather than 0. The scripted stalls of 20 s lie far beyond it.
  const test::ScopedAnswerWaitLimit limit(milliseconds(400));
  auto silent = ScriptedResponse::Body(200, "late");
  silent.delayBeforeHeaders = milliseconds(20000);
  auto stalled = ScriptedResponse::Sse({"1", "2"}, milliseconds(20000));
  const struct {
    const char* name;
    ScriptedResponse response;
    int status;
    std::string error;
  } cases[] = {
      {"no status line", silent, 0, "服务在 1 秒内没有应答，已放弃等待"},
      {"body stops", stalled, 200, "回复不完整：1 秒没有收到新内容，已放弃等待"},
  };
  for (const auto& c : cases) {
    TestServer server;
    server.SetResponse(c.response);
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = Post(server.Url("/v1/chat/completions"));
    // Half of the 20 s stall: staying below it shows that the client gave up and did not sit the
    // silence out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    EXPECT_FALSE(o.ok) << c.name;
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_EQ(o.error, c.error) << c.name;
  }
}

TEST(HttpPostStream, CancelWhileWaitingForTheServerReturnsPromptly) {
  TestServer server;
  auto r = ScriptedResponse::Body(200, "late");
  r.delayBeforeHeaders = milliseconds(20000);
  server.SetResponse(r);
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    // Cancelling only after the server has the request, plus 100 ms, puts the stop into the wait
    // for the answer and not into the connecting phase.
    server.WaitForRequests(1);
    std::this_thread::sleep_for(milliseconds(100));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = Post(server.Url("/v1/chat/completions"), "k", "{}", &cancel);
  const auto took = std::chrono::steady_clock::now() - start;
  // The thread uses server and cancel by reference, so it is joined before they go, and after the
  // time was taken so that the join does not count.
  stopper.join();
  EXPECT_EQ(o.end, HttpEnd::kStopped);
  EXPECT_EQ(o.error, "已停止");
  EXPECT_LT(took, std::chrono::seconds(5)) << "a stop must not wait for the server";
}

TEST(HttpPostStream, CancelDuringA200BodyEndsAsAStopWithThePartRead) {
  TestServer server;
  server.SetResponse(ScriptedResponse::Sse({"1", "2", "3", "4", "5"}, milliseconds(3000)));
  std::atomic<bool> cancel{false};
  Outcome o;
  // Called directly because the callback itself has to raise the flag, which the one in Post()
  // does not do.
  o.end = HttpPostStream(
      server.Url("/v1/chat/completions"), "k", "{}",
      [&](const char* data, size_t n) {
        o.received.append(data, n);
        cancel = true;
      },
      o.status, o.error, &cancel);
  EXPECT_EQ(o.end, HttpEnd::kStopped);
  // A stop after a 200 has begun leaves no error text, unlike the "已停止" of a stop before the
  // answer: the part read stands as the reply. The 3 s pause keeps the second event out of
  // received.
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.received, "data: 1\n\n");
}

}  // namespace
}  // namespace ks
