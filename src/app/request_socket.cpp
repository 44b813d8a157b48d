/*
 * Exchanges one short line each way over a Unix stream socket. On the serving side Listen
 * publishes the socket file, the notifier calls Accept when clients arrive, and each client gets a
 * Connection that collects its line, calls the answer function and deletes itself. That side never
 * blocks and needs a running event loop. Ask is the blocking counterpart and works with poll
 * alone, so it needs no loop.
 */
#include "app/request_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ks {

namespace {

// Anything longer than one request line is not ours.
constexpr qsizetype kMaxLineBytes = 64;

bool AddressFor(const QByteArray& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // The comparison leaves room for the terminating zero, which the cleared structure already
  // holds. With a 108-byte sun_path, 107 bytes is the longest path accepted.
  if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  return true;
}

// Waits until `fd` is ready for `events` or `timeoutMs` has passed; false on timeout or error.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// One connection: its line, the answer, then closed.
class Connection : public QObject {
 public:
  Connection(int fd, const std::function<QByteArray(const QByteArray&)>& answer, QObject* parent)
      : QObject(parent),
        fd_(fd),
        answer_(answer),
        notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &Connection::Read);
    // The deadline runs from the moment of connecting and partial input does not extend it, so a
    // client sending a byte at a time is still dropped.
    QTimer::singleShot(RequestSocket::kRequestTimeoutMs, this, &Connection::Close);
  }
  ~Connection() override { ::close(fd_); }

 private:
  void Read() {
    // One byte more than the limit lets a single read show that a line is too long.
    char chunk[kMaxLineBytes + 1];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) return Close();
    line_.append(chunk, got);
    const qsizetype end = line_.indexOf('\n');
    // The line may arrive in pieces: "sh" is kept until a later read brings "ow\n". 65 bytes
    // without a newline end the connection.
    if (end < 0) {
      if (line_.size() > kMaxLineBytes) Close();
      return;
    }
    // The newline is passed along, so the answer function compares against "show\n" and not
    // "show". Bytes after it are ignored.
    const QByteArray reply = answer_(line_.left(end + 1));
    if (!reply.isEmpty()) {
      // Without MSG_NOSIGNAL, a client that has already hung up would raise SIGPIPE, which by
      // default ends the process.
      [[maybe_unused]] const ssize_t sent =
          ::send(fd_, reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL);
    }
    Close();
  }
  void Close() {
    // Deletion waits for the event loop. Until then, leftover input or a hang-up could trigger
    // Read again and answer twice.
    notifier_->setEnabled(false);
    deleteLater();
  }

  const int fd_;
  const std::function<QByteArray(const QByteArray&)> answer_;
  QSocketNotifier* const notifier_;
  QByteArray line_;
};

}  // namespace

RequestSocket* RequestSocket::Listen(const QString& path, std::function<QByteArray(const QByteArray&)> answer,
                                     QObject* parent) {
  const QByteArray target = path.toLocal8Bit();
  sockaddr_un address{};
  if (!AddressFor(target, address)) return nullptr;
  // Bound inside a folder only the user may enter, made private, then moved into place: no
  // moment exists in which another user could connect.
  QByteArray folder = target + "-XXXXXX";
  // mkdtemp writes the chosen name over the six X's in place, so the paths built from the folder
  // below use the real one.
  if (::mkdtemp(folder.data()) == nullptr) return nullptr;
  const QByteArray bound = folder + "/s";
  sockaddr_un boundAddress{};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // The temporary path is 9 bytes longer than the target ("-XXXXXX" and "/s"), so it can be too
  // long where the target itself fits.
  bool ok = fd >= 0 && AddressFor(bound, boundAddress) &&
            ::bind(fd, reinterpret_cast<const sockaddr*>(&boundAddress), sizeof boundAddress) == 0 &&
            ::chmod(bound.constData(), 0600) == 0 && ::listen(fd, SOMAXCONN) == 0;
  if (ok) {
    ::unlink(target.constData());  // left by an owner that has ended
    // Renaming moves only the name; the descriptor goes on listening.
    ok = ::rename(bound.constData(), target.constData()) == 0;
  }
  ::unlink(bound.constData());
  ::rmdir(folder.constData());
  if (!ok) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return new RequestSocket(fd, target, std::move(answer), parent);
}

RequestSocket::RequestSocket(int fd, QByteArray path, std::function<QByteArray(const QByteArray&)> answer,
                             QObject* parent)
    : QObject(parent),
      fd_(fd),
      path_(std::move(path)),
      answer_(std::move(answer)),
      notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
  connect(notifier_, &QSocketNotifier::activated, this, &RequestSocket::Accept);
}

RequestSocket::~RequestSocket() {
  // The notifier goes first, so it never watches a closed descriptor, whose number may be reused.
  delete notifier_;
  ::close(fd_);
  ::unlink(path_.constData());
}

void RequestSocket::Accept() {
  // One activation can stand for several waiting clients. The socket is non-blocking, so accept4
  // fails once the queue is empty and the loop ends.
  for (;;) {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return;
    // Owned by this object, so connections still open go away with it.
    new Connection(client, answer_, this);
  }
}

QByteArray RequestSocket::Ask(const QString& path, const QByteArray& line, int timeoutMs) {
  sockaddr_un address{};
  if (!AddressFor(path.toLocal8Bit(), address)) return {};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  QElapsedTimer clock;
  clock.start();
  // Each wait gets what remains of the budget: with 5000 ms allowed and 1200 spent, the next wait
  // is given 3800.
  const auto left = [&] { return static_cast<int>(std::max<qint64>(0, timeoutMs - clock.elapsed())); };
  QByteArray answer;
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!connected && errno == EAGAIN) {  // the owner's backlog is full: wait for room
    connected = WaitFor(fd, POLLOUT, left());
    int error = 0;
    socklen_t size = sizeof error;
    connected = connected && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  if (connected &&
      ::send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL) == line.size()) {
    while (!answer.contains('\n') && answer.size() <= kMaxLineBytes) {
      if (!WaitFor(fd, POLLIN, left())) break;
      char chunk[kMaxLineBytes];
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // The other end has closed or failed. Whatever came before is still returned, perhaps
      // without its newline, so callers must check for the whole line.
      if (got <= 0) break;
      answer.append(chunk, got);
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace ks
