#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: answers every request with a scripted
// response (status, body pieces with pauses, an early close) and records what it received.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ks::test {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  // Value of the first header with this name (case-insensitive); "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct ScriptedResponse {
  int status = 200;
  std::string contentType = "text/event-stream";
  std::vector<std::string> chunks;                  // body pieces, each written separately
  std::chrono::milliseconds delayBeforeHeaders{0};  // silence before the status line
  std::chrono::milliseconds pauseBetweenChunks{0};
  bool chunkedEncoding = true;  // else Content-Length of the whole body
  bool closeMidBody = false;    // drop the connection after the pieces without finishing the body
  std::vector<std::pair<std::string, std::string>> headers;  // sent after the usual ones
  // Called on the server's thread before piece i (i > 0) is written, after the pause: a test
  // can hold the stream there until the client has shown what came before, so a busy machine
  // cannot deliver the whole answer between two looks.
  std::function<void(std::size_t)> beforeChunk;

  // A response of one piece.
  static ScriptedResponse Body(int status, std::string body, std::string contentType = "application/json");
  // An event stream: each payload becomes "data: <payload>\n\n", one piece each.
  static ScriptedResponse Sse(const std::vector<std::string>& payloads,
                              std::chrono::milliseconds pause = std::chrono::milliseconds(0));

  // Hostile and broken answers, all with status 200.
  // An event stream whose connection drops before its last chunk.
  static ScriptedResponse CutOff(const std::vector<std::string>& payloads);
  // `body` under a Content-Length 1,000 bytes larger, then the connection drops.
  static ScriptedResponse ShortBody(std::string body);
  // A gateway's login page where the answer should be.
  static ScriptedResponse HtmlPage();
  // `bytes` bytes of event-stream body without a single line feed, in 16 KB pieces.
  static ScriptedResponse NoLineFeed(std::size_t bytes);
  // One "data:" line of `bytes` payload bytes, in 16 KB pieces.
  static ScriptedResponse OneHugeLine(std::size_t bytes);
  // An event stream preceded by a header line of `bytes` bytes.
  static ScriptedResponse OverlongHeader(std::size_t bytes, const std::vector<std::string>& payloads);
  // `r`'s body gzip-compressed, with "Content-Encoding: gzip", whatever the request asked for.
  static ScriptedResponse Gzipped(ScriptedResponse r);
  // "Content-Encoding: gzip" on a body that is not gzip at all.
  static ScriptedResponse FalseGzip(const std::vector<std::string>& payloads);
};

// `data` as a gzip member (stored blocks, no compression): what a gateway sends with
// "Content-Encoding: gzip".
std::string Gzip(const std::string& data);

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path = "") const;

  void SetResponse(ScriptedResponse response);
  void SetHandler(std::function<ScriptedResponse(const RecordedRequest&)> handler);

  std::vector<RecordedRequest> Requests() const;
  // Waits until at least `count` requests have arrived; false on time-out.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool SleepUnlessStopping(std::chrono::milliseconds d);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> connections_;
  std::vector<int> openFds_;
  std::vector<RecordedRequest> requests_;
  std::function<ScriptedResponse(const RecordedRequest&)> handler_;
};

// A loopback port that nothing listens on (connections to it are refused).
int UnusedPort();

}  // namespace ks::test
