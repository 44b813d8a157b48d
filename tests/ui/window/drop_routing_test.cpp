/*
 * Sends drag and drop events to a window with local files and checks which go to the notepad and
 * which become attachments of the chat. The target widget decides the route: the editor's viewport
 * stands for the notepad, the window itself for the area around the chat. The fixture swaps the
 * notepad's dialogs for scripted ones that answer from its members and record what was asked, so
 * no modal dialog blocks a test. Results are read from the notepad's path and text and from the
 * texts of the chat's chips.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>

#include "ui/chat/chat_panel.h"
#include "ui/notepad/notepad_panel.h"
#include "window_fixture.h"

namespace ks {
namespace {

using test::FlushDeferredDeletes;

// Drops files on the window the way Qt delivers a drag from the desktop: to the widget
// under the pointer, or its nearest ancestor that accepts drops (for everything around the
// chat, which accepts none, that is the window itself).
class DropRoutingTest : public test::WindowTest {
 protected:
  void SetUp() override {
    w.show();
    Dialogs d;
    // The lambda reads the member when it is called, so a test can change the answer between two
    // drops without setting the dialogs again.
    d.question = [this](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
      ++questions;
      return answer;
    };
    // An empty name is what a cancelled file dialog returns, so neither saving nor opening gets a
    // path from here.
    d.saveFileName = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    d.openFileName = d.saveFileName;
    d.warning = [this](QWidget*, const QString& title, const QString&) { warnings << title; };
    w.Notepad()->SetDialogs(d);
  }

  QString File(const std::string& name, const std::string& content) {
    test::WriteFileBytes(files.File(name), content);
    return QString::fromStdString(files.File(name));
  }
  // Writes a small but valid picture. The suffix of the name selects the format in which QImage
  // saves it.
  QString Image(const std::string& name) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = QString::fromStdString(files.File(name));
    image.save(path);
    return path;
  }

  static QList<QUrl> Urls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    return urls;
  }

  // Returns whether the drag was taken (its enter event accepted).
  bool DragOver(QWidget* target, const QList<QUrl>& urls) {
    // The event keeps only a pointer to the data, so the data has to outlive the sending. It does,
    // because both are locals of this call and sendEvent returns after the delivery.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    return enter.isAccepted();
  }
  // Qt hands a drop to the widget that took the drag's enter event, so both are sent.
  // Returns whether the drop was taken.
  static bool Drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(target->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Reports on the drop alone. Whether the enter event was accepted is not part of the result,
    // which is what DragOver is for.
    return drop.isAccepted();
  }

  // The chips of the chat's pending attachments, e.g. "文件 a.md  ×".
  QStringList Chips() {
    // Chips removed with a deferred delete are still children of the chat until that delete runs,
    // and findChildren would list them too.
    FlushDeferredDeletes();
    QStringList chips;
    for (auto* chip : w.Chat()->findChildren<QPushButton*>("Pill")) chips << chip->text();
    return chips;
  }
  static QString Chip(const char* kind, const char* name) {
    return QString::fromUtf8(kind) + " " + name + "  ×";
  }

  // A QPlainTextEdit is a scroll area, and the pointer is over its viewport, so that is the widget
  // to which Qt delivers the drag.
  QWidget* Editor() const { return w.Notepad()->Editor()->viewport(); }
  // True only if each card carries the mark. The opposite result therefore does not prove that no
  // card is marked, which is why the tests look at single cards for that.
  bool Highlighted() const {
    for (QWidget* card : w.Cards()) {
      if (!card->property("dropHi").toBool()) return false;
    }
    return true;
  }

  test::TempDir files;
  MainWindow w;
  // Cancel is the starting answer, so a test that expects text to be replaced has to choose
  // another one first.
  QMessageBox::StandardButton answer = QMessageBox::Cancel;
  int questions = 0;
  QStringList warnings;
};

// Each case drops one list of paths and states the file the notepad should hold, the chips the
// chat should show and the number of warnings. An empty opened name means that the notepad took no
// file.
TEST_F(DropRoutingTest, FilesGoToTheNotepadOrTheChatByWhereAndWhatTheyAre) {
  const QString notes = File("NOTES.TXT", "capital suffix");
  const QString makefile = File("Makefile", "all:\n");
  const QString first = File("a.txt", "first");
  const QString second = File("b.md", "# second");
  // The explicit length of 7 keeps the zero byte in the middle and the three letters after it.
  // Without it the string would end after "bin" and the file would be plain text.
  const QString binary = File("blob.txt", std::string("bin\0ary", 7));
  const QString picture = Image("pic.png");
  // The folder has a text suffix on purpose: a check of the name alone would take it for a text
  // file.
  const QString folder = QString::fromStdString(files.File("folder.txt"));
  QDir().mkpath(folder);
  const QString missing = QString::fromStdString(files.File("gone.txt"));

  struct Case {
    const char* what;
    QStringList paths;
    bool onChat;  // dropped on the window around the chat, else on the notepad's editor
    QString opened;
    QStringList chips;
    int warnings;
  } cases[] = {
      {"a TXT suffix in capitals opens in the notepad", {notes}, false, "NOTES.TXT", {}, 0},
      {"an image on the notepad is attached to the chat", {picture}, false, "", {Chip("图片", "pic.png")}, 0},
      {"a file without suffix opens in the notepad", {makefile}, false, "Makefile", {}, 0},
      {"of two text files the first opens, the second is attached",
       {first, second},
       false,
       "a.txt",
       {Chip("文件", "b.md")},
       0},
      {"a text file the notepad refuses as binary is attached",
       {binary},
       false,
       "",
       {Chip("文件", "blob.txt")},
       1},
      {"folders and missing paths are left out", {folder, missing, first}, false, "a.txt", {}, 0},
      {"on the chat even a text file is attached",
       {first, picture},
       true,
       "",
       {Chip("图片", "pic.png"), Chip("文件", "a.txt")},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each case keeps opened files and chips of one case out of the next. The
    // fixture's own window stays unused in this test.
    MainWindow fresh;
    fresh.show();
    int warned = 0;
    Dialogs d;
    d.warning = [&warned](QWidget*, const QString&, const QString&) { ++warned; };
    fresh.Notepad()->SetDialogs(d);
    // The cast gives both branches the same type, since a MainWindow pointer and a QWidget pointer
    // would otherwise rely on an implicit conversion.
    QWidget* target = c.onChat ? static_cast<QWidget*>(&fresh) : fresh.Notepad()->Editor()->viewport();
    EXPECT_TRUE(Drop(target, Urls(c.paths)));
    EXPECT_EQ(QFileInfo(fresh.Notepad()->CurrentPath()).fileName(), c.opened);
    // Opening a dropped file must not count as an edit, or closing the window would ask about a
    // file nobody changed.
    EXPECT_FALSE(fresh.Notepad()->IsDirty());
    // Same reason as in Chips(), which reads the fixture's window and so cannot be used for this
    // one.
    FlushDeferredDeletes();
    QStringList chips;
    for (auto* chip : fresh.Chat()->findChildren<QPushButton*>("Pill")) chips << chip->text();
    // The comparison includes the order. For a.txt dropped before pic.png, the chip of the picture
    // is still expected first.
    EXPECT_EQ(chips, c.chips);
    EXPECT_EQ(warned, c.warnings);
  }
}

// A plain text editor would insert the file's URL as text when it handles such a drop itself. The
// content and the path together show that the file was opened instead.
TEST_F(DropRoutingTest, TheDropTakesTheFileFromTheEditorInsteadOfInsertingItsAddress) {
  const QString notes = File("notes.txt", "the text");
  Drop(Editor(), Urls({notes}));
  EXPECT_EQ(w.Notepad()->Editor()->toPlainText(), "the text");
  EXPECT_EQ(w.Notepad()->CurrentPath(), notes);
}

// One question covers the whole drop. The notepad's file and the image for the chat depend on the
// same answer, so Cancel must leave both panels as they were.
TEST_F(DropRoutingTest, CancelAtTheNotepadQuestionDropsEverything) {
  const QString notes = File("notes.txt", "new text");
  const QString picture = Image("pic.png");
  w.Notepad()->Editor()->setPlainText("unsaved work");
  ASSERT_TRUE(w.Notepad()->IsDirty());

  answer = QMessageBox::Cancel;
  Drop(Editor(), Urls({notes, picture}));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(w.Notepad()->Editor()->toPlainText(), "unsaved work");
  EXPECT_TRUE(Chips().isEmpty()) << "the image is not attached either";

  answer = QMessageBox::No;
  Drop(Editor(), Urls({notes, picture}));
  // The count goes from 1 to 2: the text is still unsaved after the cancelled drop, so the second
  // one asks again, and once only.
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(w.Notepad()->Editor()->toPlainText(), "new text");
  EXPECT_EQ(Chips(), QStringList{Chip("图片", "pic.png")});
}

TEST_F(DropRoutingTest, CardsAreMarkedWhileLocalFilesHover) {
  const QString notes = File("notes.txt", "x");
  EXPECT_TRUE(DragOver(Editor(), Urls({notes})));
  EXPECT_TRUE(Highlighted());
  QDragLeaveEvent leave;
  // A leave event carries no data and goes to the same widget that took the enter event, as it
  // would in a real drag.
  QApplication::sendEvent(Editor(), &leave);
  EXPECT_FALSE(w.CardById("chat")->property("dropHi").toBool());
  EXPECT_FALSE(w.CardById("notepad")->property("dropHi").toBool());

  EXPECT_TRUE(DragOver(&w, Urls({notes})));
  EXPECT_TRUE(Highlighted());
  // A drop ends a drag without a leave event, so the mark has to be removed by the drop as well.
  Drop(&w, Urls({notes}));
  EXPECT_FALSE(w.CardById("chat")->property("dropHi").toBool());
}

// The address ends like a text file, so only its being no local file can keep it out. Neither the
// mark, the notepad, the chat nor the question may react.
TEST_F(DropRoutingTest, WebLinksAreIgnored) {
  const QList<QUrl> links{QUrl("https://example.com/notes.txt")};
  DragOver(&w, links);
  EXPECT_FALSE(w.CardById("chat")->property("dropHi").toBool());
  Drop(&w, links);
  EXPECT_TRUE(w.Notepad()->CurrentPath().isEmpty());
  EXPECT_TRUE(Chips().isEmpty());
  EXPECT_EQ(questions, 0);
}

}  // namespace
}  // namespace ks
