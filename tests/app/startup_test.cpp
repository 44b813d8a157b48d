/*
 * Starts the whole program in-process through RunApplication, on Qt's offscreen platform and with
 * a data home of the fixture's own, and checks what a start shows and leaves on disk. A hook given
 * to RunApplication receives the main window, copies what a test needs into locals and queues the
 * window's closing, which lets the call return. The assertions then look at those copies, at
 * boot.log or at the files in the data folder. The log grows over the runs of one test, so later
 * counts include the earlier runs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <sstream>

#include "app/app_icon.h"
#include "app/startup.h"
#include "test_env.h"

namespace ks {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the real start-up sequence in-process and closes the window from the event loop.
int RunAndClose(std::string* title = nullptr, QSize* size = nullptr) {
  char arg0[] = "kestrane";
  char* argv[] = {arg0, nullptr};
  int argc = 1;
  return RunApplication(argc, argv, [&](QMainWindow& w) {
    if (title) *title = w.windowTitle().toStdString();
    if (size) *size = w.size();
    // A zero timer fires only from the event loop, so the hook returns first; with the window as
    // context, it is dropped if the window goes away earlier.
    QTimer::singleShot(0, &w, &QWidget::close);
  });
}

class StartupTest : public ::testing::Test {
 protected:
  // Clears switches inherited from the caller's shell and creates the app folder only. KestraneQt
  // is left out on purpose: SwitchesSilenceTheirWriters depends on it being absent at first.
  void SetUp() override {
    env.Set("QT_QPA_PLATFORM", "offscreen");
    env.Unset("KESTRANE_NO_BOOTLOG");
    env.Unset("KESTRANE_NO_TRACE");
    ::mkdir(home.AppDir().c_str(), 0700);
  }
  std::string Log() const { return test::ReadFileBytes(home.AppDir() + "/KestraneQt/boot.log"); }

  test::ScopedDataHome home;
  test::ScopedEnv env;
};

TEST_F(StartupTest, ShowsTheWindowAndLogsEveryStepInOrder) {
  std::string title;
  QSize size;
  EXPECT_EQ(RunAndClose(&title, &size), 0);
  EXPECT_EQ(title, "Kestrane");
  EXPECT_EQ(size, QSize(1440, 920));

  const auto lines = Lines(Log());
  const std::vector<std::string> boot = {"-- start",      "qt app ok", "font ok", "qss ok",
                                         "mainwindow ok", "show ok",   "exit"};
  // Keeps repeats and order, so a step that is missing, doubled or out of place fails the
  // comparison; other lines, such as the "mw:" ones, are skipped.
  std::vector<std::string> bootSeen;
  for (const auto& l : lines) {
    if (std::find(boot.begin(), boot.end(), l) != boot.end()) bootSeen.push_back(l);
  }
  EXPECT_EQ(bootSeen, boot);
  // A line that is absent gets the index lines.size(), which is less than no other index, so a
  // missing "mw: enter" or "mw: leave" fails as the left side of a comparison below.
  const auto at = [&](const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) - lines.begin();
  };
  EXPECT_LT(at("qss ok"), at("mw: enter"));
  EXPECT_LT(at("mw: enter"), at("mw: leave"));
  EXPECT_LT(at("mw: leave"), at("mainwindow ok"));

  // A second run appends a second block.
  RunAndClose();
  const auto again = Lines(Log());
  EXPECT_EQ(std::count(again.begin(), again.end(), "-- start"), 2);
}

// The icon is decoded on a thread while the window is built; the window must still carry it
// by the time it is shown, every size of the file.
TEST_F(StartupTest, TheWindowIsShownWithEverySizeOfTheIcon) {
  QList<QSize> shown;
  QList<QSize> inFile;
  char arg0[] = "kestrane";
  char* argv[] = {arg0, nullptr};
  int argc = 1;
  RunApplication(argc, argv, [&](QMainWindow& w) {
    shown = w.windowIcon().availableSizes();
    for (const QImage& image : ReadIconImages(":/assets/Kestrane.ico")) inFile.append(image.size());
    QTimer::singleShot(0, &w, &QWidget::close);
  });
  // Two empty lists would compare equal, so an unreadable icon has to fail here.
  ASSERT_FALSE(inFile.isEmpty());
  EXPECT_EQ(shown, inFile);
}

// Qt's own texts: the standard buttons of message boxes and the edit context menus.
TEST_F(StartupTest, QtsOwnTextsAreChinese) {
  QStringList yesNo;
  QStringList menu;
  char arg0[] = "kestrane";
  char* argv[] = {arg0, nullptr};
  int argc = 1;
  RunApplication(argc, argv, [&](QMainWindow& w) {
    QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Yes | QMessageBox::No, &w);
    yesNo << box.button(QMessageBox::Yes)->text() << box.button(QMessageBox::No)->text();
    QLineEdit edit("text", &w);
    // Qt hands ownership of this menu to the caller.
    std::unique_ptr<QMenu> context(edit.createStandardContextMenu());
    for (QAction* a : context->actions()) {
      // An action's text may carry its shortcut after a tab: "复制(&C)\tCtrl+C" is cut to "复制(&C)".
      if (!a->isSeparator()) menu << a->text().section('\t', 0, 0);
    }
    QTimer::singleShot(0, &w, &QWidget::close);
  });
  EXPECT_EQ(yesNo, QStringList({"是(&Y)", "否(&N)"}));
  EXPECT_TRUE(menu.contains("复制(&C)")) << menu.join(" | ").toStdString();
  EXPECT_TRUE(menu.contains("全选")) << menu.join(" | ").toStdString();
}

// Saves cut short leave temporary copies of config.json and of conversations behind.
TEST_F(StartupTest, RemovesStaleTemporaryFilesOfInterruptedSaves) {
  const std::string chats = home.AppDir() + "/chats";
  ::mkdir(chats.c_str(), 0700);
  const std::vector<std::string> stale = {home.AppDir() + "/config.json.tmp-k3Y5aB",
                                          chats + "/20240101-101010.json.tmp-Qw12Er"};
  const std::string fresh = chats + "/20240101-101011.json.tmp-Ty34Ui";
  for (const std::string& p : stale) {
    test::WriteFileBytes(p, R"({"api_key":"sk-)");
    // Age is what separates these from the fresh file, which keeps its current time and has to
    // survive, as a save still under way would look the same.
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::hours(1));
  }
  test::WriteFileBytes(fresh, R"({"messages":[)");
  RunAndClose();
  for (const std::string& p : stale) EXPECT_FALSE(test::FileExists(p)) << p;
  EXPECT_TRUE(test::FileExists(fresh));
}

TEST_F(StartupTest, SwitchesSilenceTheirWriters) {
  env.Set("KESTRANE_NO_BOOTLOG", "1");
  RunAndClose();
  auto lines = Lines(Log());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "-- start"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "mw: enter"), 0) << "KestraneQt is never created by Trace";

  ::mkdir((home.AppDir() + "/KestraneQt").c_str(), 0700);
  // Same switches as the run before; only the folder is new, and now the trace line gets written.
  RunAndClose();
  lines = Lines(Log());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "-- start"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "mw: enter"), 1);

  env.Unset("KESTRANE_NO_BOOTLOG");
  env.Set("KESTRANE_NO_TRACE", "1");
  RunAndClose();
  lines = Lines(Log());
  // Both counts cover all three runs: this one adds the first "-- start", while "mw: enter" stays
  // at the 1 left by the second run.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "-- start"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "mw: enter"), 1);
}

}  // namespace
}  // namespace ks
