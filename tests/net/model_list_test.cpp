/*
 * Checks how the address of the model list is derived from the configured base and how
 * FetchModelList turns the service's answer into sorted ids or one readable error. Each fetch
 * blocks, returns true or false, and reports through the ids and error it is given. Failures with
 * a scripted answer go through ExpectFailures, which also checks that no old ids survive. The
 * silent and stalled cases need the shortened answer wait to be in force before the fetch starts.
 */
#include "net/model_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "answer_wait_limit.h"
#include "test_server.h"

namespace ks {
namespace {

using std::chrono::milliseconds;
using test::ScriptedResponse;
using test::TestServer;

// Expected when the service has no such page and also when it answers with something that holds no
// "data" array.
const char kNoList[] = "该服务没有提供模型列表";

TEST(ModelListUrl, SitsBesideTheChatEndpoint) {
  const struct {
    const char* base;
    const char* url;
  } cases[] = {
      {"", ""},
      {"  /  ", ""},
      {" https://api.example.com/v1/ ", "https://api.example.com/v1/models"},
      {"https://open.example.cn/api/paas/v4", "https://open.example.cn/api/paas/v4/models"},
      {"http://127.0.0.1:11434", "http://127.0.0.1:11434/v1/models"},
      {"http://127.0.0.1:11434/", "http://127.0.0.1:11434/v1/models"},
      {"https://x.example/V1/Chat/Completions/", "https://x.example/V1/models"},
      {"https://x.example/chat/completions", "https://x.example/v1/models"},
      {"localhost:8080", "localhost:8080/v1/models"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(ModelListUrl(c.base), c.url);
  }
}

TEST(FetchModelList, AsksForTheListWithTheKeyAndSortsTheIds) {
  TestServer server;
  // The entries try the rules for ids: the second "deepseek-chat" is dropped, as are the blank id,
  // the number, the bare string and the object without an id. "tab\t" stays unchanged, its JSON
  // escape turned into a real tab. The order goes by byte value, so the capital Q comes before d
  // and g.
  server.SetResponse(ScriptedResponse::Body(
      200,
      R"({"object":"list","data":[{"id":"glm-4.6","object":"model"},{"id":"deepseek-chat"},)"
      R"({"id":"Qwen3-32B"},{"id":"deepseek-chat"},{"id":" "},{"id":"tab\t"},{"id":7},"stray",{"owned_by":"x"}]})"));
  // Both outputs start filled to show that a success replaces the ids and clears the error instead
  // of adding to them.
  std::vector<std::string> ids{"left over"};
  std::string error = "left over";
  ASSERT_TRUE(FetchModelList(server.Url("/v1"), "sk-test", ids, error));
  EXPECT_EQ(ids, (std::vector<std::string>{"Qwen3-32B", "deepseek-chat", "glm-4.6", "tab\t"}));
  EXPECT_EQ(error, "");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v1/models");
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer sk-test");
  EXPECT_EQ(requests[0].Header("Accept"), "application/json");
  EXPECT_FALSE(requests[0].HasHeader("Content-Type"));
  EXPECT_EQ(requests[0].body, "");
}

struct FailureCase {
  const char* what;
  ScriptedResponse response;
  std::string error;
};

// Runs each case on a server of its own and demands an emptied id list, so that a caller cannot
// show the models of an earlier service beside an error.
void ExpectFailures(const std::vector<FailureCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer server;
    server.SetResponse(c.response);
    std::vector<std::string> ids{"left over"};
    std::string error;
    EXPECT_FALSE(FetchModelList(server.Url("/v1"), "k", ids, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(ids.empty());
  }
}

// A 404 or 405 is told as a missing list, even if the body has its own message, while 401 and 502
// keep their HTTP text. The list cut off is complete JSON but falls short of its Content-Length,
// so the failed transfer counts before the content is looked at. The 9 MiB body lies past the size
// at which reading stops.
TEST(FetchModelList, SaysClearlyWhyThereIsNoList) {
  ExpectFailures({
      {"no such page", ScriptedResponse::Body(404, R"({"error":{"message":"Not Found"}})"), kNoList},
      {"no GET there", ScriptedResponse::Body(405, ""), kNoList},
      {"an answer without a list", ScriptedResponse::Body(200, R"({"object":"list","models":["a"]})"),
       kNoList},
      {"a list that is no array", ScriptedResponse::Body(200, R"({"data":{"id":"a"}})"), kNoList},
      {"a gateway's page", ScriptedResponse::HtmlPage(), kNoList},
      {"an empty list", ScriptedResponse::Body(200, R"({"data":[]})"), "该服务的模型列表是空的"},
      {"a refused key", ScriptedResponse::Body(401, R"({"error":{"message":"invalid api key"}})"),
       "HTTP 401：invalid api key"},
      {"a failing service", ScriptedResponse::Body(502, ""), "HTTP 502：请求被拒绝"},
      {"a list cut off", ScriptedResponse::ShortBody(R"({"data":[{"id":"a"}]})"),
       "回复不完整：连接在回复结束前断开了"},
      {"a list past any sensible size", ScriptedResponse::NoLineFeed(9 * 1024 * 1024),
       "模型列表太大，已停止读取"},
  });
}

TEST(FetchModelList, GivesUpOnASilentService) {
  const test::ScopedAnswerWaitLimit limit(milliseconds(400));
  ScriptedResponse silent = ScriptedResponse::Body(200, R"({"data":[]})");
  silent.delayBeforeHeaders = milliseconds(20000);
  // Sends the first half of the JSON and then pauses for 20 s, so the wait runs out in the middle
  // of the body.
  ScriptedResponse stalls;
  stalls.contentType = "application/json";
  stalls.chunks = {R"({"data":[)", R"({"id":"a"}]})"};
  stalls.pauseBetweenChunks = milliseconds(20000);
  ExpectFailures({
      {"a silent service", silent, "服务在 1 秒内没有应答，已放弃等待"},
      {"a list that stops arriving", stalls, "回复不完整：1 秒没有收到新内容，已放弃等待"},
  });
}

// The refused address is quoted with "/models" already added. The key with a line break goes with
// a valid address, yet the key's error is reported, not a failed connection. The unused port is
// the one case here that gets as far as connecting.
TEST(FetchModelList, RefusesBeforeAskingWhatCannotBeSent) {
  const struct {
    std::string base;
    std::string key;
    std::string error;
  } cases[] = {
      {" ", "k", "接口地址为空"},
      {"http://127.0.0.1:" + std::to_string(test::UnusedPort()), "k", "请求发送失败（检查网络或代理设置）"},
      {"ftp://127.0.0.1/v1", "k", "接口地址不合法：ftp://127.0.0.1/v1/models"},
      {"http://127.0.0.1:1/v1", "k\r\nX-Evil: 1", "API Key 里有换行或其他控制字符，请重新填写"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    std::vector<std::string> ids;
    std::string error;
    EXPECT_FALSE(FetchModelList(c.base, c.key, ids, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(FetchModelList, StopsSoonWhenCancelled) {
  TestServer server;
  ScriptedResponse silent = ScriptedResponse::Body(200, R"({"data":[{"id":"a"}]})");
  silent.delayBeforeHeaders = milliseconds(20000);
  server.SetResponse(silent);
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    // Waits for the request to arrive so that the stop hits a fetch in progress; unstopped, the
    // answer would take 20 s.
    server.WaitForRequests(1);
    cancel = true;
  });
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> ids;
  std::string error;
  EXPECT_FALSE(FetchModelList(server.Url("/v1"), "k", ids, error, &cancel));
  stopper.join();
  EXPECT_EQ(error, "已停止");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ks
