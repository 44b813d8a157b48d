#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include "app/folder_lock.h"
#include "app/request_socket.h"

namespace ks {

// One running program per data folder. Two processes on one folder would each keep their
// own copy of the configuration and the open conversation and overwrite each other's files,
// so the process holding the folder's lock file is the running program. It listens on a
// local socket named after the user and the folder; a later start on the same folder finds
// the lock held and asks there for the window to come forward instead.
class SingleInstance {
 public:
  enum class Lock {
    kTaken,        // this process is the running program
    kHeld,         // a live process holds the lock
    kUnavailable,  // no lock file can be made here (folder missing or read-only)
  };
  enum class Answer {
    kShown,      // the running program brought its window forward
    kLockTaken,  // it went away meanwhile; this process now holds the lock
    kNoAnswer,   // the lock is held but nobody answered in time
  };

  explicit SingleInstance(const QString& dataFolder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Tries the lock once. A lock left by a process that no longer runs is taken over; one
  // held by a live process is never removed.
  Lock TryLock();
  bool OwnsLock() const { return lock_.IsLocked(); }

  // For the lock's owner: opens the socket, first clearing one left by a killed owner (only
  // the lock's owner may do that). Requests are served from the event loop. False when the
  // socket cannot be opened; the program then runs without being found by later starts.
  bool Listen();
  // Runs for every request; a request that came before the handler is run when it is set.
  void SetShowHandler(std::function<void()> handler);

  // For a start that found the lock held: asks the owner to bring its window forward and
  // waits up to `timeoutMs` for its answer, taking the lock instead if the owner ends
  // meanwhile. Blocks; needs no event loop.
  Answer AskOwnerToShow(int timeoutMs);

  const QString& LockPath() const { return lockPath_; }
  const QString& SocketName() const { return socketName_; }

  // The socket's full name for a data folder: per user and per canonical folder path, and
  // short enough for a Unix socket address.
  static QString SocketNameFor(const QString& dataFolder);

 private:
  void ShowRequested();

  QString lockPath_;
  QString socketName_;
  FolderLock lock_;
  // Child of the application object, so it never outlives the event dispatcher.
  QPointer<RequestSocket> server_;
  std::function<void()> showHandler_;
  bool showPending_ = false;
};

}  // namespace ks
