// Files dragged onto the window from outside: one application-wide filter catches the drag
// wherever it hovers, marks every card while it does, and on the drop opens text files in
// the notepad and attaches everything else to the chat.
#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>
#include <array>

#include "ui/chat/chat_panel.h"
#include "ui/notepad/notepad_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/repolish.h"

namespace ks {

namespace {

// Suffixes (lower case) of the files a drop opens in the notepad. Deliberately its own list:
// the chat's test for inlining a file's text answers a different question.
constexpr std::array<const char*, 34> kNotepadDropSuffixes = {
    "txt", "md", "markdown", "log", "json", "ini",  "cfg", "conf", "yaml", "yml",  "toml", "csv",
    "cpp", "cc", "cxx",      "c",   "h",    "hpp",  "hh",  "py",   "js",   "ts",   "java", "cs",
    "go",  "rs", "sh",       "bat", "ps1",  "html", "css", "xml",  "sql",  "cmake"};

bool OpensInNotepad(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix.isEmpty()) return true;
  return std::any_of(kNotepadDropSuffixes.begin(), kNotepadDropSuffixes.end(),
                     [&suffix](const char* known) { return suffix == QLatin1String(known); });
}

QList<QUrl> LocalFileUrls(const QList<QUrl>& urls) {
  QList<QUrl> local;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) local.append(url);
  }
  return local;
}

// Sees the drag events Qt delivers to any widget (the one under the pointer, or its nearest
// ancestor that accepts drops) and takes those that carry local files for the window, so no
// module handles a file drop on its own.
class WindowDropRouter : public QObject {
 public:
  explicit WindowDropRouter(MainWindow* target) : QObject(target), window(target) {
    qApp->installEventFilter(this);
  }
  ~WindowDropRouter() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
        type != QEvent::Drop) {
      return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != window && !window->isAncestorOf(widget))) return false;
    if (type == QEvent::DragLeave) {
      window->SetDropHighlight(false);
      return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    if (!data || !data->hasUrls() || QApplication::activeModalWidget()) return false;
    const QList<QUrl> urls = data->urls();
    if (LocalFileUrls(urls).isEmpty()) return false;
    if (type == QEvent::Drop) {
      window->HandleDroppedUrls(urls, widget);
    } else {
      window->SetDropHighlight(true);
    }
    drop->acceptProposedAction();
    return true;
  }

 private:
  MainWindow* window;
};

}  // namespace

void MainWindow::InstallDropRouter() { new WindowDropRouter(this); }

void MainWindow::SetDropHighlight(bool on) {
  for (QWidget* card : cards) {
    card->setProperty("dropHi", on);
    Repolish(card);
  }
}

void MainWindow::HandleDroppedUrls(const QList<QUrl>& urls, QWidget* target) {
  QStringList paths;
  for (const QUrl& url : LocalFileUrls(urls)) paths << url.toLocalFile();
  SetDropHighlight(false);
  if (paths.isEmpty()) return;
  if (!target) target = QApplication::widgetAt(QCursor::pos());
  const bool toChat =
      chatPanel && target &&
      (target == chatPanel || chatPanel->isAncestorOf(target) || target->isAncestorOf(chatPanel));
  RouteDroppedFiles(paths, toChat);
}

void MainWindow::RouteDroppedFiles(const QStringList& paths, bool toChat) {
  QStringList chatFiles;
  QStringList notepadFiles;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) continue;
    if (!toChat && OpensInNotepad(path)) {
      notepadFiles << path;
    } else {
      chatFiles << path;
    }
  }
  if (!notepadFiles.isEmpty() && notepadPanel) {
    // Asked before anything happens: Cancel leaves the whole drop undone, chat files too.
    if (notepadPanel->IsDirty() && !notepadPanel->MaybeSave()) return;
    if (notepadPanel->LoadFile(notepadFiles.first())) notepadFiles.removeFirst();
    chatFiles << notepadFiles;
  }
  if (!chatFiles.isEmpty() && chatPanel) chatPanel->AddAttachmentPaths(chatFiles);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  HandleDroppedUrls(event->mimeData()->urls(), nullptr);
}

}  // namespace ks
