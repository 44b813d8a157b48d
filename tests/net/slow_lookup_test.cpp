// Stopping and the connect limit while the system resolver hangs. The test binary puts its
// own getaddrinfo in front of the C library's: one name blocks until the test lets it go,
// as a resolver whose server never answers does, and every other name resolves as usual.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "net/chat_stream.h"
#include "net/http.h"
#include "net/probe.h"
#include "stream_test_util.h"

namespace {

constexpr char kHangingName[] = "hanging-lookup.test";

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_released = false;
int g_hanging = 0;  // lookups of the hanging name still inside getaddrinfo

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (node == nullptr || std::strcmp(node, kHangingName) != 0) return real(node, service, hints, res);
  std::unique_lock<std::mutex> lock(g_mutex);
  ++g_hanging;
  g_changed.notify_all();
  g_changed.wait_for(lock, std::chrono::seconds(60), [] { return g_released; });
  --g_hanging;
  g_changed.notify_all();
  return EAI_NONAME;
}

namespace ks {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kUrl = std::string("http://") + kHangingName + ":8080/v1/chat/completions";

class SlowLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_released = false;
  }

  // Lets every hanging lookup return and waits until they have, so the transfers given up
  // during their lookup are taken down (under the sanitizers' eyes) before the next test.
  void TearDown() override {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_released = true;
    g_changed.notify_all();
    g_changed.wait_for(lock, seconds(10), [] { return g_hanging == 0; });
    lock.unlock();
    std::this_thread::sleep_for(milliseconds(300));
  }

  static bool WaitUntilHanging() {
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, seconds(10), [] { return g_hanging > 0; });
  }
};

TEST_F(SlowLookup, AStopDuringTheLookupReturnsAtOnce) {
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    WaitUntilHanging();
    cancel = true;
  });
  int status = -1;
  std::string error;
  const auto start = Clock::now();
  const HttpEnd end = HttpPostStream(kUrl, "k", "{}", nullptr, status, error, &cancel);
  const auto took = Clock::now() - start;
  stopper.join();
  EXPECT_EQ(end, HttpEnd::kStopped);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(error, "已停止");
  EXPECT_LT(took, seconds(5)) << "a stop must not wait for the resolver";
}

TEST_F(SlowLookup, TheConnectLimitCoversTheLookup) {
  int status = -1;
  std::string error;
  const auto start = Clock::now();
  const HttpEnd end = HttpPostStream(kUrl, "k", "{}", nullptr, status, error, nullptr);
  const auto took = Clock::now() - start;
  EXPECT_EQ(end, HttpEnd::kFailed);
  EXPECT_EQ(error, "请求发送失败（检查网络或代理设置）");
  EXPECT_GE(took, seconds(14));
  EXPECT_LT(took, seconds(25)) << "the lookup hangs for a minute; the limit is 15 s";
}

TEST_F(SlowLookup, ClosingDuringTheLookupDoesNotWaitForIt) {
  const auto start = Clock::now();
  {
    ChatStream stream;
    stream.Start(kUrl, "k", "{}");
    ASSERT_TRUE(WaitUntilHanging());
    stream.Cancel();  // the stop button: the run still ends, and soon
    const auto run = test::DrainUntilFinished(stream, seconds(10));
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.error, "");
    stream.Start(kUrl, "k", "{}");  // a new question, hanging again; then the window closes
    std::this_thread::sleep_for(milliseconds(200));
  }
  {
    Probe probe;  // the settings dialog closed during a connection test
    probe.Start(kUrl, "k", "m");
    std::this_thread::sleep_for(milliseconds(200));
  }
  EXPECT_LT(Clock::now() - start, seconds(5)) << "no owner waits for the resolver";
}

}  // namespace
}  // namespace ks
