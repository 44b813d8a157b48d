/*
 * Drives a real NotepadPanel through loading, decoding, editing and saving, with its dialog boxes
 * replaced by a script. Answers are queued in ScriptedUser before the call that will ask for them.
 * The panel's questions and warnings come back as text lines in `log`, while the fixture collects
 * its notices and titles through signals. Tests then compare those lists, the editor text, the
 * unsaved mark and the bytes on disk. An empty answer queue counts as a cancelled dialog, so a
 * prompt nobody planned for shows up in the log and cannot block the run.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <deque>
#include <string>

#include "fifo_watchdog.h"
#include "test_env.h"
#include "ui/notepad/notepad_panel.h"

namespace ks {
namespace {

using test::FileExists;
using test::ReadFileBytes;
using test::WriteFileBytes;

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }

// UTF-16 with its byte-order mark.
std::string Utf16(const std::u16string& s, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // Works on code units, not characters: 你 (U+4F60) becomes 60 4F in little-endian order and 4F 60
  // in big-endian order. An emoji arrives as two surrogates, and each is written as a unit of its
  // own.
  for (char16_t c : s) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

// Plays the user's part: answers come from queues, every question is written to `log`.
struct ScriptedUser {
  std::deque<QString> openAnswers;
  std::deque<QString> saveAnswers;
  std::deque<QMessageBox::StandardButton> questionAnswers;
  QStringList log;

  // The callbacks hold `this`, so the script has to stay at its address and outlive the panel that
  // was given them.
  Dialogs Scripted() {
    Dialogs d;
    d.openFileName = [this](QWidget*, const QString& caption, const QString& proposed,
                            const QString& filter) {
      log << "open|" + caption + "|" + proposed + "|" + filter;
      return Next(openAnswers);
    };
    d.saveFileName = [this](QWidget*, const QString& caption, const QString& proposed,
                            const QString& filter) {
      log << "save|" + caption + "|" + proposed + "|" + filter;
      return Next(saveAnswers);
    };
    d.question = [this](QWidget*, const QString& title, const QString& text, QMessageBox::StandardButtons) {
      log << "ask|" + title + "|" + text;
      // Without a queued answer the question is cancelled, the reply that neither saves nor
      // discards anything.
      if (questionAnswers.empty()) return QMessageBox::Cancel;
      const auto answer = questionAnswers.front();
      questionAnswers.pop_front();
      return answer;
    };
    d.warning = [this](QWidget*, const QString& title, const QString& text) {
      log << "warn|" + title + "|" + text;
    };
    return d;
  }

  // Takes the oldest answer. An empty queue gives a null string, which is also what Qt's own file
  // dialogs return when the user cancels.
  static QString Next(std::deque<QString>& answers) {
    if (answers.empty()) return {};
    QString a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Member order matters: `home` and `user` are built before `panel` and destroyed after it, so the
// data folder is already redirected when the panel starts and its dialog callbacks stay valid
// until it is gone.
class NotepadTest : public ::testing::Test {
 protected:
  NotepadTest() : panel(nullptr) {
    panel.SetDialogs(user.Scripted());
    QObject::connect(&panel, &NotepadPanel::Notice, [this](const QString& t) { notices << t; });
    QObject::connect(&panel, &NotepadPanel::TitleChanged, [this](const QString& t) { titles << t; });
  }

  // Finds the label by its object name; findChild gives null if that name changes.
  QString Status() const { return panel.findChild<QLabel*>("ModuleHint")->text(); }
  QString Text() const { return panel.Editor()->toPlainText(); }
  // Inserts at the cursor and keeps the rest of the text. After a load the cursor stands at the
  // start, so typed text ends up in front of the file's text.
  void Type(const QString& s) { panel.Editor()->insertPlainText(s); }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    WriteFileBytes(path, bytes);
    return path;
  }

  test::ScopedDataHome home;  // the panel's trace line stays out of the real data folder
  test::ScopedEnv env;
  test::TempDir dir;
  ScriptedUser user;
  NotepadPanel panel;
  QStringList notices;
  QStringList titles;
};

// LoadFile replaces the unsaved "a" without a question; asking first is the job of OpenWithDialog.
// The character count includes line breaks: 3 + 1 + 3 + 1 = 8. The lists hold one entry each at
// the end, so typing alone sent neither a notice nor a title.
TEST_F(NotepadTest, StatusLineFollowsEditsLoadsAndSaves) {
  EXPECT_EQ(Status(), U("未打开文件"));
  Type("a");
  EXPECT_TRUE(panel.IsDirty());
  EXPECT_EQ(Status(), U("未命名 *  ·  1 行  ·  1 字符"));

  const std::string path = File("notes.txt", "one\ntwo\n");
  ASSERT_TRUE(panel.LoadFile(Q(path)));
  EXPECT_FALSE(panel.IsDirty());
  EXPECT_EQ(Text(), "one\ntwo\n");
  // The line break at the end opens a third, empty line.
  EXPECT_EQ(Status(), U("notes.txt  ·  3 行  ·  8 字符"));
  EXPECT_EQ(notices, QStringList{U("记事本已打开：") + Q(path)});
  EXPECT_EQ(titles, QStringList{"notes.txt"});
}

// Guards the way the status line is put together: if the name went in through one arg() call and
// the counts through later ones, the %2 inside the name would be taken for a placeholder and
// replaced.
TEST_F(NotepadTest, FileNamesWithPercentSignsAreShownAsTheyAre) {
  ASSERT_TRUE(panel.LoadFile(Q(File("100%2.txt", "x"))));
  EXPECT_EQ(Status(), U("100%2.txt  ·  1 行  ·  1 字符"));
}

// The bytes C4 E3 show the fallback: C4 announces a two-byte UTF-8 character, but E3 is no
// continuation byte, so the UTF-8 reading fails and the code page gives 你.
TEST_F(NotepadTest, DecodesUtf8FirstThenTheLegacyCodePage) {
  struct Case {
    const char* what;
    std::string bytes;
    QString want;
  } cases[] = {
      {"utf-8", "你好, world", U("你好, world")},
      {"utf-8 with a byte-order mark", "\xEF\xBB\xBFhi", "hi"},
      {"GBK text", "\xC4\xE3\xBA\xC3 ok", U("你好 ok")},
      // c3 a9 is also a valid GBK pair: valid UTF-8 never goes through the code page.
      {"utf-8 that is also valid GBK", "caf\xC3\xA9", U("café")},
      // Invalid in both: the UTF-8 reading stands, and a cut-off last character still
      // shows as a replacement character instead of vanishing.
      {"invalid in both", "ab\xE4", U("ab\uFFFD")},
      {"utf-16 with a mark", Utf16(u"你好", false), U("你好")},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panel.DecodeText(QByteArray::fromStdString(c.bytes)), c.want) << c.what;
  }
}

// Opening and then saving must never write a misreading over the file.
TEST_F(NotepadTest, OpensFilesByTheirByteOrderMark) {
  env.Set("LC_ALL", "C.UTF-8");  // the legacy code page falls back to GB18030
  struct Case {
    const char* what;
    std::string bytes;
    QString want;
  } cases[] = {
      {"utf-16 le", Utf16(u"中文\r\nok", false), U("中文\nok")},
      {"utf-16 be", Utf16(u"hello 😀", true), U("hello 😀")},
      // The mark is no text of the legacy code page.
      {"utf-8 mark, then gbk", "\xEF\xBB\xBF\xC4\xE3\xBA\xC3", U("你好")},
      {"cr lf and lone cr", "a\r\nb\rc", "a\nb\nc"},
  };
  for (const auto& c : cases) {
    // One panel serves all the cases, so the log is emptied to judge each load alone.
    user.log.clear();
    EXPECT_TRUE(panel.LoadFile(Q(File("marked.txt", c.bytes)))) << c.what;
    EXPECT_TRUE(user.log.isEmpty()) << c.what << ": " << user.log.join(' ').toStdString();
    EXPECT_EQ(Text(), c.want) << c.what;
    EXPECT_FALSE(panel.IsDirty()) << c.what;
  }
  // Belongs to the last case: its six bytes became "a\nb\nc", and the counts follow that converted
  // text, three letters plus two breaks on three lines.
  EXPECT_EQ(Status(), U("marked.txt  ·  3 行  ·  5 字符"));
}

TEST_F(NotepadTest, RefusesBinaryAndUnreadableFilesKeepingEverything) {
  const std::string first = File("first.txt", "keep me");
  ASSERT_TRUE(panel.LoadFile(Q(first)));
  // Makes the text unsaved, so the checks below can tell whether a refused load touched the text,
  // the path or the mark.
  Type("!");
  const QString before = Text();

  // The length is given because a plain C string would end at the zero byte: 4 + 1 + 4 = 9 bytes.
  EXPECT_FALSE(panel.LoadFile(Q(File("bin.dat", std::string("text\0more", 9)))));
  EXPECT_FALSE(panel.LoadFile(Q(dir.File("missing.txt"))));

  EXPECT_EQ(user.log, (QStringList{U("warn|不是文本文件|「bin.dat」含二进制内容，没有按文本打开。"),
                                   U("warn|打开失败|无法读取：") + Q(dir.File("missing.txt"))}));
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(panel.CurrentPath(), Q(first));
  EXPECT_TRUE(panel.IsDirty());
}

TEST_F(NotepadTest, RefusesFifosAndDevicesWithoutWaiting) {
  const std::string fifo = dir.File("pipe.txt");
  // The owner may read and write, so a refusal cannot come from missing permissions.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    // Has to exist before LoadFile runs: a plain open of a FIFO for reading blocks the calling
    // thread until a writer appears, and nothing after it would get a turn.
    test::FifoWatchdog watchdog(fifo);
    EXPECT_FALSE(panel.LoadFile(Q(fifo)));
    EXPECT_FALSE(watchdog.Fired()) << "opening waited for a writer";
  }
  EXPECT_FALSE(panel.LoadFile("/dev/zero"));  // would be read until memory runs out
  // Both are reported as unreadable, like a missing file. The binary warning for /dev/zero would
  // mean that its zero bytes had been read.
  EXPECT_EQ(user.log,
            (QStringList{U("warn|打开失败|无法读取：") + Q(fifo), U("warn|打开失败|无法读取：/dev/zero")}));
  EXPECT_TRUE(panel.CurrentPath().isEmpty());
}

TEST_F(NotepadTest, SavingWritesUtf8AndClearsTheMark) {
  const std::string path = File("gbk.txt", "\xC4\xE3\xBA\xC3");
  ASSERT_TRUE(panel.LoadFile(Q(path)));
  Type(U("！"));
  panel.Save();
  EXPECT_TRUE(user.log.isEmpty()) << "a file with a path is saved without asking";
  // The file held four GBK bytes and now holds UTF-8 throughout, the old characters included. The
  // new mark comes first because the cursor was at the start after loading.
  EXPECT_EQ(ReadFileBytes(path), "！你好");
  EXPECT_FALSE(panel.IsDirty());
  EXPECT_EQ(notices.last(), U("已保存：") + Q(path));
  EXPECT_EQ(Status(), U("gbk.txt  ·  1 行  ·  3 字符"));
}

// The first Save finds no queued path, which counts as cancelling, and must leave the panel able
// to ask again with the same proposal.
TEST_F(NotepadTest, SaveWithoutPathAsksForOneAndCancelKeepsTheMark) {
  Type("draft");
  panel.Save();  // cancelled
  EXPECT_TRUE(panel.IsDirty());
  const std::string target = dir.File("new.txt");
  user.saveAnswers = {Q(target)};
  panel.Save();
  EXPECT_EQ(user.log, (QStringList{U("save|保存为|untitled.txt|文本 (*.txt)"),
                                   U("save|保存为|untitled.txt|文本 (*.txt)")}));
  EXPECT_EQ(ReadFileBytes(target), "draft");
  EXPECT_FALSE(panel.IsDirty());
  EXPECT_EQ(panel.CurrentPath(), Q(target));
}

// SaveAs asks even when the panel is empty and unchanged, and under another caption than Save
// without a path. Once a copy is written, the panel goes on with the copy's path.
TEST_F(NotepadTest, SaveAsProposesTheCurrentPath) {
  panel.SaveAs();
  const std::string path = File("a.txt", "x");
  ASSERT_TRUE(panel.LoadFile(Q(path)));
  const std::string copy = dir.File("b.txt");
  user.saveAnswers = {Q(copy)};
  panel.SaveAs();
  EXPECT_EQ(user.log, (QStringList{U("save|另存为|untitled.txt|文本 (*.txt)"),
                                   U("save|另存为|") + Q(path) + U("|文本 (*.txt)")}));
  EXPECT_EQ(ReadFileBytes(copy), "x");
  EXPECT_EQ(panel.CurrentPath(), Q(copy));
}

// Missing folders are not created. The path is taken over only after a successful write, so a
// failed first save leaves the text without one.
TEST_F(NotepadTest, SaveIntoAMissingFolderFailsAndKeepsTheMark) {
  Type("text");
  const QString target = Q(dir.File("no/such/folder/x.txt"));
  EXPECT_FALSE(panel.SaveToFile(target));
  EXPECT_EQ(user.log, QStringList{U("warn|保存失败|无法写入：") + target});
  EXPECT_TRUE(panel.IsDirty());
  EXPECT_TRUE(panel.CurrentPath().isEmpty());
  EXPECT_TRUE(notices.isEmpty());
}

// A file-size limit makes the write itself fail after the file was opened, as a full disk
// would. The old file must survive and the text must stay marked unsaved.
TEST_F(NotepadTest, FailedWriteKeepsTheOldFileAndTheMark) {
  const std::string path = File("big.txt", "old contents");
  ASSERT_TRUE(panel.LoadFile(Q(path)));
  // 65536 bytes, far above the limit of 4096 set below, so the write cannot fit.
  Type(QString(64 * 1024, 'x'));

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Lowers the soft limit only. The hard limit stays, which lets an unprivileged process raise the
  // soft one again afterwards.
  small.rlim_cur = 4096;
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error the panel
  // can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = panel.SaveToFile(Q(path));
  // Limit and handler apply to the whole process, so they are put back before the checks, which
  // may themselves write output to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(user.log, QStringList{U("warn|保存失败|无法写入：") + Q(path)});
  // A save that emptied the target before writing would leave at most 4096 new bytes here.
  EXPECT_EQ(ReadFileBytes(path), "old contents");
  EXPECT_TRUE(panel.IsDirty());
  EXPECT_EQ(notices.size(), 1) << "only the open notice, no 已保存";
}

// MaybeSave returns true when the caller may go on: after No, after a successful save, or when
// nothing was unsaved. Cancelling the question or the save dialog that follows Yes returns false.
TEST_F(NotepadTest, MaybeSaveSettlesUnsavedChanges) {
  const QString ask = U("ask|未保存的修改|记事本里有未保存的修改，要先保存吗？");
  const QString askPath = U("save|保存为|untitled.txt|文本 (*.txt)");
  struct Case {
    const char* what;
    bool withPath;
    QMessageBox::StandardButton answer;
    bool pathAnswered;
    bool want;
    bool written;
  } cases[] = {
      {"cancel", true, QMessageBox::Cancel, false, false, false},
      {"no", true, QMessageBox::No, false, true, false},
      {"yes with a path", true, QMessageBox::Yes, false, true, true},
      {"yes, save dialog cancelled", false, QMessageBox::Yes, false, false, false},
      {"yes, save dialog answered", false, QMessageBox::Yes, true, true, true},
  };
  for (const auto& c : cases) {
    // Each case gets its own script and panel, so no path, text or answer carries over. The script
    // is declared first because the panel's callbacks point into it.
    ScriptedUser script;
    NotepadPanel p(nullptr);
    p.SetDialogs(script.Scripted());
    const std::string path = dir.File(std::string(c.what) + ".txt");
    if (c.withPath) {
      WriteFileBytes(path, "old");
      ASSERT_TRUE(p.LoadFile(Q(path)));
    }
    p.Editor()->setPlainText("new");
    script.questionAnswers = {c.answer};
    if (c.pathAnswered) script.saveAnswers = {Q(path)};
    EXPECT_EQ(p.MaybeSave(), c.want) << c.what;
    EXPECT_EQ(script.log.value(0), ask) << c.what;
    // Only Yes without a path leads to a second dialog, the one for the file name.
    EXPECT_EQ(script.log.size(), c.withPath || c.answer != QMessageBox::Yes ? 1 : 2) << c.what;
    if (script.log.size() == 2) {
      EXPECT_EQ(script.log[1], askPath) << c.what;
    }
    // The existence check comes first because a case without a path starts with no file on disk.
    EXPECT_EQ(FileExists(path) && ReadFileBytes(path) == "new", c.written) << c.what;
    // No lets the caller go on but does not clear the mark; only a written file does.
    EXPECT_EQ(p.IsDirty(), !c.written) << c.what;
    EXPECT_EQ(p.Editor()->toPlainText(), "new") << c.what;
  }
  EXPECT_TRUE(panel.MaybeSave()) << "nothing to settle";
  EXPECT_TRUE(user.log.isEmpty());
}

TEST_F(NotepadTest, OpeningAsksAboutUnsavedTextFirst) {
  const std::string path = File("other.txt", "other");
  Type("mine");
  // The first call takes Cancel and stops there, leaving the queued path unused. The second takes
  // No, reaches the file dialog and gets that path.
  user.questionAnswers = {QMessageBox::Cancel, QMessageBox::No};
  user.openAnswers = {Q(path)};
  panel.OpenWithDialog();
  EXPECT_EQ(Text(), "mine");
  EXPECT_EQ(user.log.size(), 1) << "Cancel must not show the file dialog";

  panel.OpenWithDialog();
  EXPECT_EQ(user.log.last(),
            U("open|打开文本文件||文本 (*.txt *.md *.log *.json *.cpp *.h *.hpp *.c *.py *.ini "
              "*.csv);;所有文件 (*)"));
  EXPECT_EQ(Text(), "other");
  EXPECT_FALSE(panel.IsDirty());
}

TEST_F(NotepadTest, TheAllFilesFilterOfTheOpenDialogMatchesEveryName) {
  // With no answer queued the dialog is cancelled, but its filter is in the log by then.
  panel.OpenWithDialog();
  ASSERT_EQ(user.log.size(), 1);
  // Log fields are counted from 0: open, caption, proposed path, filter.
  const QString filter = user.log.last().section('|', 3);
  QStringList patterns;
  for (const QString& entry : filter.split(";;")) {
    // The prefix is six characters long, so "所有文件 (*)" becomes "*)" and, without its last
    // character, "*".
    if (entry.startsWith(U("所有文件 ("))) patterns = entry.mid(6).chopped(1).split(' ');
  }
  ASSERT_FALSE(patterns.isEmpty()) << filter.toStdString();
  // Names without a dot are the telling ones: a pattern such as *.* would miss Makefile and
  // README.
  for (const char* name : {"Makefile", "README", "notes.txt", ".bashrc", "archive.tar.gz"}) {
    const bool matched = std::any_of(patterns.begin(), patterns.end(), [&](const QString& p) {
      return QRegularExpression::fromWildcard(p).match(U(name)).hasMatch();
    });
    EXPECT_TRUE(matched) << name;
  }
}

}  // namespace
}  // namespace ks
