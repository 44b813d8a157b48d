/*
 * Accepts loopback connections on one thread and serves each on a thread of its own: read a
 * request, record it, ask the handler for a response, write it, close. The factories only fill in
 * a ScriptedResponse; Serve turns its fields into bytes on the wire. mutex_ guards the handler,
 * the recorded requests and the lists of descriptors and threads, while changed_ wakes tests that
 * wait for requests and pauses that end at shutdown. The destructor ends the accept thread first,
 * so no connection is added while it joins the rest.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace ks::test {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a client that has
    // hung up into a false result, where SIGPIPE would end the test process.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
  }
}

int ListenLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  const std::string want = Lower(name);
  for (const auto& [key, value] : headers) {
    if (Lower(key) == want) return value;
  }
  return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  const std::string want = Lower(name);
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return Lower(h.first) == want; });
}

ScriptedResponse ScriptedResponse::Body(int status, std::string body, std::string contentType) {
  ScriptedResponse r;
  r.status = status;
  r.contentType = std::move(contentType);
  r.chunkedEncoding = false;
  r.chunks.push_back(std::move(body));
  return r;
}

ScriptedResponse ScriptedResponse::Sse(const std::vector<std::string>& payloads,
                                       std::chrono::milliseconds pause) {
  ScriptedResponse r;
  for (const auto& p : payloads) r.chunks.push_back("data: " + p + "\n\n");
  r.pauseBetweenChunks = pause;
  return r;
}

namespace {

constexpr std::size_t kPieceBytes = 16 * 1024;

// 40,000 bytes give pieces of 16,384, 16,384 and 7,232; an empty body gives none.
std::vector<std::string> InPieces(const std::string& body) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < body.size(); at += kPieceBytes)
    pieces.push_back(body.substr(at, kPieceBytes));
  return pieces;
}

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    // The subtraction makes a mask from the low bit: all ones when it is set, so the polynomial is
    // applied, and zero otherwise.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string Gzip(const std::string& data) {
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  std::size_t at = 0;
  do {
    // A stored block has a 16-bit length, so 70,000 bytes become blocks of 65,535 and 4,465, with
    // only the second marked as last. Empty data still passes once through the do loop, since a
    // stream needs a final block.
    const std::size_t n = std::min<std::size_t>(data.size() - at, 0xFFFF);
    const bool last = at + n == data.size();
    out.push_back(last ? '\x01' : '\x00');
    PutLittleEndian(out, static_cast<std::uint32_t>(n), 2);
    // The format repeats the length as its one's complement: 5 is followed by 0xFFFA.
    PutLittleEndian(out, static_cast<std::uint32_t>(~n & 0xFFFF), 2);
    out.append(data, at, n);
    at += n;
  } while (at < data.size());
  PutLittleEndian(out, Crc32(data), 4);
  PutLittleEndian(out, static_cast<std::uint32_t>(data.size()), 4);
  return out;
}

ScriptedResponse ScriptedResponse::CutOff(const std::vector<std::string>& payloads) {
  ScriptedResponse r = Sse(payloads);
  // Makes Serve leave out the zero-length chunk that ends a chunked body.
  r.closeMidBody = true;
  return r;
}

ScriptedResponse ScriptedResponse::ShortBody(std::string body) {
  ScriptedResponse r = Body(200, std::move(body), "text/event-stream");
  r.closeMidBody = true;
  return r;
}

ScriptedResponse ScriptedResponse::HtmlPage() {
  return Body(
      200,
      "<!DOCTYPE html>\n<html><head><title>登录</title></head>\n<body><p>请先登录网关</p></body></html>\n",
      "text/html; charset=utf-8");
}

ScriptedResponse ScriptedResponse::NoLineFeed(std::size_t bytes) {
  ScriptedResponse r;
  r.chunks = InPieces(std::string(bytes, 'x'));
  return r;
}

ScriptedResponse ScriptedResponse::OneHugeLine(std::size_t bytes) {
  ScriptedResponse r;
  // Only the end of the text has line feeds, so a client must join pieces to see the line: 20,000
  // payload bytes arrive as 16,384 and 3,624.
  r.chunks = InPieces("data: " + std::string(bytes, 'x') + "\n\n");
  return r;
}

ScriptedResponse ScriptedResponse::OverlongHeader(std::size_t bytes,
                                                  const std::vector<std::string>& payloads) {
  ScriptedResponse r = Sse(payloads);
  r.headers.emplace_back("X-Padding", std::string(bytes, 'a'));
  return r;
}

ScriptedResponse ScriptedResponse::Gzipped(ScriptedResponse r) {
  // Compression covers the joined body, so the new pieces no longer match the events; pauses and
  // beforeChunk then apply to the new pieces.
  std::string body;
  for (const auto& c : r.chunks) body += c;
  r.chunks = InPieces(Gzip(body));
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

ScriptedResponse ScriptedResponse::FalseGzip(const std::vector<std::string>& payloads) {
  ScriptedResponse r = Sse(payloads);
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

TestServer::TestServer() {
  handler_ = [](const RecordedRequest&) { return ScriptedResponse::Body(200, "{}"); };
  listenFd_ = ListenLoopback(port_);
  // Started last, because AcceptLoop uses the descriptor and Serve the handler.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TestServer::~TestServer() {
  stopping_ = true;
  changed_.notify_all();
  // Shutdown wakes the poll; the descriptor is closed only after the join, so the loop cannot use
  // a number that has been given to another file.
  if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
  acceptThread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    threads.swap(connections_);
  }
  // Joined without the lock, which each Serve needs to take its descriptor off the list.
  for (auto& t : threads) t.join();
}

std::string TestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestServer::SetResponse(ScriptedResponse response) {
  SetHandler([response](const RecordedRequest&) { return response; });
}

void TestServer::SetHandler(std::function<ScriptedResponse(const RecordedRequest&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<RecordedRequest> TestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool TestServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool TestServer::SleepUnlessStopping(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lock(mutex_);
  // True after the full pause, false when the server is stopping; a wake-up for a new request just
  // resumes the wait.
  return !changed_.wait_for(lock, d, [&] { return stopping_.load(); });
}

void TestServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 50 ms limit lets the loop look at stopping_ again. poll ignores a negative descriptor,
    // so after a failed bind the loop merely idles until the destructor.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(mutex_);
    openFds_.push_back(fd);
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void TestServer::Serve(int fd) {
  std::string data;
  char buf[8192];
  size_t headerEnd = std::string::npos;
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  if (headerEnd != std::string::npos) {
    RecordedRequest req;
    std::istringstream head(data.substr(0, headerEnd));
    std::string line;
    std::getline(head, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream requestLine(line);
    requestLine >> req.method >> req.target >> req.version;
    size_t contentLength = 0;
    while (std::getline(head, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      req.headers.emplace_back(line.substr(0, colon), value);
      if (Lower(line.substr(0, colon)) == "content-length") contentLength = std::stoul(value);
    }
    // Body bytes may have come along with the headers: if 4 of 10 did, the loop reads until the
    // other 6 arrive.
    req.body = data.substr(headerEnd + 4);
    while (req.body.size() < contentLength) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.body.append(buf, static_cast<size_t>(n));
    }
    std::function<ScriptedResponse(const RecordedRequest&)> handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(req);
      // A copy, called after the lock is released, so a handler that blocks does not hold up other
      // connections, Requests or SetHandler.
      handler = handler_;
    }
    changed_.notify_all();
    const ScriptedResponse r = handler(req);

    bool ok = SleepUnlessStopping(r.delayBeforeHeaders);
    std::string header = "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\n";
    header += "Content-Type: " + r.contentType + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : r.headers) header += name + ": " + value + "\r\n";
    if (r.chunkedEncoding) {
      header += "Transfer-Encoding: chunked\r\n";
    } else {
      size_t total = 0;
      for (const auto& c : r.chunks) total += c.size();
      // With closeMidBody a 20-byte body is announced as 1,020, so the client is still waiting
      // when the connection closes.
      header += "Content-Length: " + std::to_string(total + (r.closeMidBody ? 1000 : 0)) + "\r\n";
    }
    header += "\r\n";
    ok = ok && SendAll(fd, header);
    for (size_t i = 0; ok && i < r.chunks.size(); ++i) {
      if (i > 0) ok = SleepUnlessStopping(r.pauseBetweenChunks);
      if (ok && i > 0 && r.beforeChunk) r.beforeChunk(i);
      const std::string& c = r.chunks[i];
      // An empty piece must not be written: in chunked encoding a size of 0 ends the body.
      if (!ok || c.empty()) continue;
      if (r.chunkedEncoding) {
        std::ostringstream size;
        size << std::hex << c.size();
        ok = SendAll(fd, size.str() + "\r\n" + c + "\r\n");
      } else {
        ok = SendAll(fd, c);
      }
    }
    if (ok && r.chunkedEncoding && !r.closeMidBody) SendAll(fd, "0\r\n\r\n");
  }
  ::shutdown(fd, SHUT_RDWR);
  std::lock_guard<std::mutex> lock(mutex_);
  // Removed and closed under one lock, so the destructor never shuts down a number that was closed
  // and reused.
  openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
  ::close(fd);
}

int UnusedPort() {
  int port = 0;
  const int fd = ListenLoopback(port);
  if (fd >= 0) ::close(fd);
  return port;
}

}  // namespace ks::test
