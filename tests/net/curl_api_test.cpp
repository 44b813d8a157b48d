// The HTTP library opened on the first request: a library that cannot be opened fails the
// requests with a readable error instead of the program, and threads that make the first
// request together open it once.
#include "net/curl_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/chat_stream.h"
#include "net/http.h"
#include "stream_test_util.h"
#include "test_server.h"

namespace ks {
namespace {

using test::ScriptedResponse;
using test::TestServer;

constexpr char kCannotLoad[] = "无法加载网络库 libcurl：";

// Puts `library` in place of the system's for the life of the object.
class ScopedCurlLibrary {
 public:
  explicit ScopedCurlLibrary(CurlLibrary& library) { UseCurlLibraryForTest(&library); }
  ~ScopedCurlLibrary() { UseCurlLibraryForTest(nullptr); }
  ScopedCurlLibrary(const ScopedCurlLibrary&) = delete;
  ScopedCurlLibrary& operator=(const ScopedCurlLibrary&) = delete;
};

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(CurlLibrary, ALibraryThatCannotServeSaysWhyAndIsNotRetried) {
  const struct {
    const char* soname;
    const char* why;  // part of the loader's words
  } cases[] = {
      {"libkestrane-absent-curl.so.4", "libkestrane-absent-curl.so.4"},
      // There, but not the HTTP library: the first function looked for is missing.
      {"libc.so.6", "curl_global_init"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soname);
    CurlLibrary library(c.soname);
    std::string error;
    EXPECT_EQ(library.Api(error), nullptr);
    EXPECT_TRUE(StartsWith(error, kCannotLoad)) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;

    std::string again;
    EXPECT_EQ(library.Api(again), nullptr);
    EXPECT_EQ(again, error);
    EXPECT_EQ(library.Loads(), 1);
  }
}

TEST(CurlLibrary, EveryRequestFailsReadablyWithoutTheLibrary) {
  CurlLibrary absent("libkestrane-absent-curl.so.4");
  ScopedCurlLibrary use(absent);
  TestServer server;
  server.SetResponse(ScriptedResponse::Body(200, "ok"));
  const std::string url = server.Url("/v1/chat/completions");

  for (const bool post : {true, false}) {
    SCOPED_TRACE(post ? "POST" : "GET");
    int status = -1;
    std::string error;
    std::string received;
    const auto onData = [&received](const char* data, size_t n) { received.append(data, n); };
    const HttpEnd end = post ? HttpPostStream(url, "k", "{}", onData, status, error, nullptr)
                             : HttpGet(url, "k", onData, status, error, nullptr);
    EXPECT_EQ(end, HttpEnd::kFailed);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(StartsWith(error, kCannotLoad)) << error;
    EXPECT_EQ(received, "");
  }

  // The chat reply shows it as it shows a network failure, and the run ends.
  ChatStream stream;
  stream.Start(url, "k", "{}");
  const auto run = test::DrainUntilFinished(stream);
  EXPECT_EQ(run.finished, 1);
  EXPECT_TRUE(StartsWith(run.error, kCannotLoad)) << run.error;
  EXPECT_FALSE(stream.IsRunning());

  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(absent.Loads(), 1);
}

TEST(CurlLibrary, ThreadsMakingTheFirstRequestTogetherOpenItOnce) {
  CurlLibrary fresh("libcurl.so.4");
  ScopedCurlLibrary use(fresh);
  TestServer server;
  server.SetResponse(ScriptedResponse::Body(200, "ok"));
  const std::string url = server.Url("/v1/models");

  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      int status = 0;
      std::string error;
      std::string received;
      const HttpEnd end = HttpGet(
          url, "k", [&received](const char* data, size_t n) { received.append(data, n); }, status, error,
          nullptr);
      results[i] = end == HttpEnd::kFinished ? received : error;
    });
  }
  for (auto& t : threads) t.join();

  for (const auto& r : results) EXPECT_EQ(r, "ok");
  EXPECT_EQ(fresh.Loads(), 1);
  EXPECT_EQ(server.Requests().size(), static_cast<size_t>(kThreads));
}

}  // namespace
}  // namespace ks
