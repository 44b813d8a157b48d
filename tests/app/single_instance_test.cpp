#include "app/single_instance.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QWidget>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/instance_handover.h"
#include "qt_wait.h"
#include "test_env.h"
#include "ui/common/dialogs.h"

// Disk syncs made by this process, counted on their way to the C library: the program's
// own code and Qt's both call these through the dynamic linker, which finds them here first.
namespace {
std::atomic<int> diskSyncs{0};
template <typename Fn>
int Forward(const char* name, int fd) {
  static const auto real = reinterpret_cast<Fn*>(::dlsym(RTLD_NEXT, name));
  return real(fd);
}
}  // namespace
extern "C" int fdatasync(int fd) {
  ++diskSyncs;
  return Forward<int(int)>("fdatasync", fd);
}
extern "C" int fsync(int fd) {
  ++diskSyncs;
  return Forward<int(int)>("fsync", fd);
}

namespace ks {
namespace {

using Answer = SingleInstance::Answer;
using Lock = SingleInstance::Lock;

// A later start asks from its own thread while this thread runs the event loop, as the
// running program would. With `serve` false this thread stays busy, like a frozen program.
struct Asked {
  Answer answer;
  qint64 ms;
};
Asked AskFromAnotherThread(SingleInstance& asker, int timeoutMs, bool serve = true,
                           const std::function<void()>& meanwhile = {}) {
  std::atomic<bool> done{false};
  Asked asked{Answer::kNoAnswer, 0};
  QElapsedTimer clock;
  clock.start();
  std::thread thread([&] {
    asked.answer = asker.AskOwnerToShow(timeoutMs);
    asked.ms = clock.elapsed();
    done = true;
  });
  if (meanwhile) meanwhile();
  while (serve && !done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  thread.join();
  return asked;
}

// The pid of a process that has ended.
qint64 DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// What a killed program leaves under the socket's name: a socket file nobody listens on.
void LeaveDeadSocket(const QString& name) {
  const QByteArray path = name.toLocal8Bit();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sockets of this test go to its own folder, never beside a real program's.
    env.Set("XDG_RUNTIME_DIR", runtime.Path());
    ASSERT_TRUE(QDir().mkpath(Folder("one")));
    ASSERT_TRUE(QDir().mkpath(Folder("two")));
  }
  QString Folder(const char* name) const { return QString::fromStdString(data.Path()) + "/" + name; }

  test::TempDir data;
  test::TempDir runtime;
  test::ScopedEnv env;
};

TEST_F(SingleInstanceTest, TheFirstHoldsTheLockUntilItEnds) {
  auto first = std::make_unique<SingleInstance>(Folder("one"));
  ASSERT_EQ(first->TryLock(), Lock::kTaken);
  EXPECT_TRUE(QFile::exists(Folder("one") + "/kestrane.lock"));

  SingleInstance second(Folder("one"));
  EXPECT_EQ(second.TryLock(), Lock::kHeld);
  EXPECT_FALSE(second.OwnsLock());
  EXPECT_FALSE(second.Listen()) << "only the lock's owner opens the socket";

  // A program left running for hours still holds its folder: the lock's age says nothing.
  const QByteArray lockPath = first->LockPath().toLocal8Bit();
  const timeval hoursAgo[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimes(lockPath.constData(), hoursAgo), 0);
  EXPECT_EQ(second.TryLock(), Lock::kHeld);

  first.reset();
  EXPECT_EQ(second.TryLock(), Lock::kTaken);
}

// The first thing every start does: it must not wait for the disk.
TEST_F(SingleInstanceTest, TakingTheLockWaitsForNoDiskSync) {
  const int before = diskSyncs;
  SingleInstance first(Folder("one"));
  ASSERT_EQ(first.TryLock(), Lock::kTaken);
  SingleInstance second(Folder("one"));
  EXPECT_EQ(second.TryLock(), Lock::kHeld);
  EXPECT_EQ(diskSyncs - before, 0);
}

// A killed owner gets no chance to let go of its lock or remove its file: the next start
// takes the folder all the same, and a killed later start does not block it either.
TEST_F(SingleInstanceTest, AKilledOwnersLockIsFreeAtOnce) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const QString folder = Folder("one");
  const pid_t child = ::fork();
  if (child == 0) {
    SingleInstance owner(folder);
    const char took = owner.TryLock() == Lock::kTaken ? 'y' : 'n';
    if (::write(ready[1], &took, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char took = 0;
  ASSERT_EQ(::read(ready[0], &took, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(took, 'y');

  SingleInstance later(folder);
  EXPECT_EQ(later.TryLock(), Lock::kHeld);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(QFile::exists(later.LockPath())) << "the killed owner's file is still there";
  EXPECT_EQ(later.TryLock(), Lock::kTaken);
}

// Only the user reaches the running program; a stranger's connection that sends anything
// but the one request gets no answer and changes nothing.
TEST_F(SingleInstanceTest, TheSocketIsPrivateAndAnswersOnlyItsRequest) {
  SingleInstance owner(Folder("one"));
  ASSERT_EQ(owner.TryLock(), Lock::kTaken);
  ASSERT_TRUE(owner.Listen());
  int shown = 0;
  owner.SetShowHandler([&] { ++shown; });
  struct stat st {};
  ASSERT_EQ(::stat(owner.SocketName().toLocal8Bit().constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  for (const QByteArray& line : {QByteArray("hide\n"), QByteArray(200, 'x'), QByteArray("show")}) {
    SCOPED_TRACE(line.left(10).toStdString());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = owner.SocketName().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL), line.size());
    if (line == "show") ::shutdown(fd, SHUT_WR);  // an unfinished request, then nothing more
    char answer[16];
    ssize_t got = -1;
    ASSERT_TRUE(test::WaitUntil([&] {
      got = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
      return got >= 0;
    })) << "the connection was not closed";
    EXPECT_EQ(got, 0) << "answered";
    ::close(fd);
  }
  EXPECT_EQ(shown, 0);

  // The program still answers its own request afterwards.
  SingleInstance later(Folder("one"));
  ASSERT_EQ(later.TryLock(), Lock::kHeld);
  EXPECT_EQ(AskFromAnotherThread(later, 3000).answer, Answer::kShown);
  EXPECT_EQ(shown, 1);
}

// The handover needs no network library: none is loaded just to find the running program.
TEST(SingleInstanceLibraries, NoNetworkLibraryIsLoaded) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) EXPECT_EQ(line.find("libQt6Network"), std::string::npos) << line;
}

TEST_F(SingleInstanceTest, NoLockFileInAMissingFolder) {
  SingleInstance instance(Folder("missing"));
  EXPECT_EQ(instance.TryLock(), Lock::kUnavailable);
  EXPECT_FALSE(instance.Listen());
}

TEST_F(SingleInstanceTest, AKilledOwnersLockAndSocketDoNotBlockTheNextStart) {
  QFile stale(Folder("one") + "/kestrane.lock");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write(QByteArray::number(DeadPid()) + "\nkestrane\n\n");
  stale.close();
  SingleInstance owner(Folder("one"));
  LeaveDeadSocket(owner.SocketName());

  ASSERT_EQ(owner.TryLock(), Lock::kTaken);
  qint64 pid = 0;
  QLockFile reader(owner.LockPath());
  // Read while the lock is held: the file now names this process.
  ASSERT_TRUE(reader.getLockInfo(&pid, nullptr, nullptr));
  EXPECT_EQ(pid, QCoreApplication::applicationPid());

  ASSERT_TRUE(owner.Listen());
  int shown = 0;
  owner.SetShowHandler([&] { ++shown; });
  SingleInstance later(Folder("one"));
  ASSERT_EQ(later.TryLock(), Lock::kHeld);
  EXPECT_EQ(AskFromAnotherThread(later, 3000).answer, Answer::kShown);
  EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, ALaterStartReachesTheOwnerAtOnce) {
  SingleInstance owner(Folder("one"));
  ASSERT_EQ(owner.TryLock(), Lock::kTaken);
  ASSERT_TRUE(owner.Listen());
  int shown = 0;
  owner.SetShowHandler([&] { ++shown; });

  SingleInstance later(Folder("one"));
  ASSERT_EQ(later.TryLock(), Lock::kHeld);
  const Asked asked = AskFromAnotherThread(later, 5000);
  EXPECT_EQ(asked.answer, Answer::kShown);
  EXPECT_LT(asked.ms, 2000);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(later.OwnsLock());

  // Each start is one request.
  EXPECT_EQ(AskFromAnotherThread(later, 5000).answer, Answer::kShown);
  EXPECT_EQ(shown, 2);
}

TEST_F(SingleInstanceTest, ARequestBeforeTheWindowExistsIsKeptForIt) {
  SingleInstance owner(Folder("one"));
  ASSERT_EQ(owner.TryLock(), Lock::kTaken);
  ASSERT_TRUE(owner.Listen());
  SingleInstance later(Folder("one"));
  ASSERT_EQ(later.TryLock(), Lock::kHeld);
  EXPECT_EQ(AskFromAnotherThread(later, 5000).answer, Answer::kShown);

  int shown = 0;
  owner.SetShowHandler([&] { ++shown; });
  EXPECT_EQ(shown, 1);
  owner.SetShowHandler([&] { ++shown; });
  EXPECT_EQ(shown, 1) << "a kept request is delivered once";
}

TEST_F(SingleInstanceTest, AnOwnerThatDoesNotAnswerKeepsItsLock) {
  struct Case {
    const char* what;
    bool listens;
  };
  for (const Case& c : {Case{"listening but busy", true}, Case{"without a socket", false}}) {
    SCOPED_TRACE(c.what);
    SingleInstance owner(Folder("one"));
    ASSERT_EQ(owner.TryLock(), Lock::kTaken);
    if (c.listens) {
      ASSERT_TRUE(owner.Listen());
    }
    SingleInstance later(Folder("one"));
    ASSERT_EQ(later.TryLock(), Lock::kHeld);

    const Asked asked = AskFromAnotherThread(later, 600, /*serve=*/false);
    EXPECT_EQ(asked.answer, Answer::kNoAnswer);
    EXPECT_GE(asked.ms, 600);
    EXPECT_LT(asked.ms, 2000);
    EXPECT_TRUE(owner.OwnsLock());
    EXPECT_FALSE(later.OwnsLock());
    EXPECT_TRUE(QFile::exists(owner.LockPath()));
  }
}

TEST_F(SingleInstanceTest, AnOwnerEndingWhileAskedHandsTheFolderOver) {
  auto owner = std::make_unique<SingleInstance>(Folder("one"));
  ASSERT_EQ(owner->TryLock(), Lock::kTaken);
  SingleInstance later(Folder("one"));
  ASSERT_EQ(later.TryLock(), Lock::kHeld);

  const Asked asked = AskFromAnotherThread(later, 5000, /*serve=*/false, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    owner.reset();
  });
  EXPECT_EQ(asked.answer, Answer::kLockTaken);
  EXPECT_LT(asked.ms, 2000);
  EXPECT_TRUE(later.OwnsLock());
}

TEST_F(SingleInstanceTest, TwoDataFoldersRunSideBySide) {
  SingleInstance one(Folder("one"));
  SingleInstance two(Folder("two"));
  ASSERT_EQ(one.TryLock(), Lock::kTaken);
  ASSERT_EQ(two.TryLock(), Lock::kTaken);
  ASSERT_TRUE(one.Listen());
  ASSERT_TRUE(two.Listen());
  int shownOne = 0, shownTwo = 0;
  one.SetShowHandler([&] { ++shownOne; });
  two.SetShowHandler([&] { ++shownTwo; });

  SingleInstance later(Folder("two"));
  ASSERT_EQ(later.TryLock(), Lock::kHeld);
  EXPECT_EQ(AskFromAnotherThread(later, 5000).answer, Answer::kShown);
  EXPECT_EQ(shownOne, 0);
  EXPECT_EQ(shownTwo, 1);
}

TEST_F(SingleInstanceTest, TheSocketIsNamedAfterUserAndCanonicalFolder) {
  const QString one = SingleInstance::SocketNameFor(Folder("one"));
  EXPECT_NE(one, SingleInstance::SocketNameFor(Folder("two")));
  EXPECT_TRUE(one.startsWith(QString::fromStdString(runtime.Path()) + "/kestrane-" +
                             QString::number(::getuid()) + "-"))
      << one.toStdString();

  // Another spelling of the same folder is the same program.
  EXPECT_EQ(SingleInstance::SocketNameFor(Folder("two") + "/../one"), one);
  ASSERT_EQ(::symlink(Folder("one").toLocal8Bit().constData(), Folder("link").toLocal8Bit().constData()), 0);
  EXPECT_EQ(SingleInstance::SocketNameFor(Folder("link")), one);

  // A runtime folder too deep for a socket address falls back to a short one.
  env.Set("XDG_RUNTIME_DIR", "/run/user/" + std::string(120, 'x'));
  const QString fallback = SingleInstance::SocketNameFor(Folder("one"));
  EXPECT_TRUE(fallback.startsWith("/tmp/kestrane-")) << fallback.toStdString();
  EXPECT_LE(fallback.toLocal8Bit().size(), 90);
}

// The start-up decision of a later start, with the question answered by script.
TEST(ContinueStartAfterAsking, EndsUnlessTheFolderFreedOrTheUserInsists) {
  struct Case {
    Answer answer;
    bool userStarts;
    bool expectStart;
    bool expectAsked;
  };
  const Case cases[] = {
      {Answer::kShown, true, false, false},
      {Answer::kLockTaken, false, true, false},
      {Answer::kNoAnswer, true, true, true},
      {Answer::kNoAnswer, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    QString askedText;
    Dialogs dialogs;
    dialogs.confirm = [&](QWidget*, const QString&, const QString& text) {
      askedText = text;
      return c.userStarts;
    };
    EXPECT_EQ(ContinueStartAfterAsking(c.answer, dialogs, "/data/Kestrane"), c.expectStart);
    EXPECT_EQ(!askedText.isEmpty(), c.expectAsked);
    if (c.expectAsked) {
      EXPECT_TRUE(askedText.contains("/data/Kestrane")) << askedText.toStdString();
    }
  }
}

TEST(BringWindowForward, ShowsUnminimisesAndActivates) {
  QWidget window;
  window.resize(300, 200);
  window.show();
  window.setWindowState(Qt::WindowMinimized);
  window.hide();
  BringWindowForward(window);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &window; }));
}

}  // namespace
}  // namespace ks
