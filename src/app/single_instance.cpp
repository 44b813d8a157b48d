#include "app/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "util/data_paths.h"

namespace ks {

namespace {

// One line each way: the later start asks, the running program answers once its window is
// forward.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";
// Between tries while the owner's socket is not there yet (it is still starting).
constexpr int kRetryPauseMs = 100;
// A Unix socket address holds 108 bytes with its terminating zero; a few are kept back for
// the private folder the socket is bound in first (see RequestSocket).
constexpr int kMaxSocketPathBytes = 90;

QString UserKey() {
#ifdef Q_OS_UNIX
  return QString::number(::getuid());
#else
  return qEnvironmentVariable("USERNAME");
#endif
}

QString FolderKey(const QString& dataFolder) {
  const QFileInfo info(dataFolder);
  QString path = info.canonicalFilePath();
  if (path.isEmpty()) path = QDir::cleanPath(info.absoluteFilePath());
  return QString::fromLatin1(
      QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

}  // namespace

SingleInstance::SingleInstance(const QString& dataFolder)
    : lockPath_(QString::fromStdString(LockFilePath(dataFolder.toStdString()))),
      socketName_(SocketNameFor(dataFolder)),
      lock_(LockFilePath(dataFolder.toStdString())) {}

SingleInstance::~SingleInstance() {
  // Close the socket before the lock goes, so a start in between finds neither.
  delete server_;
  lock_.Unlock();
}

QString SingleInstance::SocketNameFor(const QString& dataFolder) {
  const QString name = "kestrane-" + UserKey() + "-" + FolderKey(dataFolder);
#ifdef Q_OS_UNIX
  // The per-user runtime folder is private to the user; the temporary folder is the
  // fallback, where Qt puts plain names anyway.
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) folder = QDir::tempPath();
  QString path = QDir::cleanPath(folder) + "/" + name;
  if (path.toLocal8Bit().size() > kMaxSocketPathBytes) path = "/tmp/" + name;
  return path;
#else
  return name;
#endif
}

SingleInstance::Lock SingleInstance::TryLock() {
  switch (lock_.TryLock()) {
    case FolderLock::Result::kTaken: return Lock::kTaken;
    case FolderLock::Result::kHeld: return Lock::kHeld;
    case FolderLock::Result::kUnavailable: break;
  }
  return Lock::kUnavailable;
}

bool SingleInstance::Listen() {
  if (!lock_.IsLocked()) return false;
  if (server_) return true;
  // What is left under the name belongs to an owner that has ended: the lock says so, and
  // Listen replaces it.
  server_ = RequestSocket::Listen(
      socketName_,
      [this](const QByteArray& line) {
        if (line != kShowRequest) return QByteArray();
        ShowRequested();
        return QByteArray(kShownAnswer);
      },
      QCoreApplication::instance());
  return server_ != nullptr;
}

void SingleInstance::ShowRequested() {
  if (showHandler_) {
    showHandler_();
  } else {
    showPending_ = true;
  }
}

void SingleInstance::SetShowHandler(std::function<void()> handler) {
  showHandler_ = std::move(handler);
  if (showHandler_ && showPending_) {
    showPending_ = false;
    showHandler_();
  }
}

SingleInstance::Answer SingleInstance::AskOwnerToShow(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  const auto remaining = [&] { return std::max<qint64>(0, timeoutMs - clock.elapsed()); };
  for (;;) {
    const QByteArray answer = RequestSocket::Ask(socketName_, kShowRequest, static_cast<int>(remaining()));
    if (answer.startsWith(kShownAnswer)) return Answer::kShown;
    // The owner may have ended while this start waited: then the folder is free.
    if (TryLock() == Lock::kTaken) return Answer::kLockTaken;
    if (remaining() == 0) return Answer::kNoAnswer;
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(remaining(), kRetryPauseMs)));
  }
}

}  // namespace ks
