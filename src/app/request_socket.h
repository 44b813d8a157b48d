#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

namespace ks {

// The running program's end of the single-instance handover: a Unix socket at a path only
// the user can reach (the file 0600, made inside a 0700 folder and moved into place),
// served from the event loop. Every connection may send one line; `answer` gets it and
// returns the line to send back ("" sends nothing), then the connection is closed. A
// connection that sends more than a short line, or nothing within kRequestTimeoutMs, is
// dropped. The socket file is removed with the object.
class RequestSocket : public QObject {
 public:
  // At most this long a connection may take to send its line.
  static constexpr int kRequestTimeoutMs = 5000;

  // Listening at `path`, or nullptr when no socket can be made there. Whatever lies at the
  // path is replaced, so the caller must know it belongs to nobody alive.
  static RequestSocket* Listen(const QString& path, std::function<QByteArray(const QByteArray&)> answer,
                               QObject* parent);
  ~RequestSocket() override;

  // The other end: connects to `path`, sends `line` and waits up to `timeoutMs` for a
  // line back. Empty when nobody listens there or nothing came back in time. Blocks.
  static QByteArray Ask(const QString& path, const QByteArray& line, int timeoutMs);

 private:
  RequestSocket(int fd, QByteArray path, std::function<QByteArray(const QByteArray&)> answer,
                QObject* parent);
  void Accept();

  const int fd_;
  const QByteArray path_;
  const std::function<QByteArray(const QByteArray&)> answer_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ks
