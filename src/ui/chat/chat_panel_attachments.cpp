// Attachments picked with the buttons or dropped on the window, and opening the attachments
// of shown messages.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QUuid>

#include "conversation/attachment_opening.h"
#include "ui/chat/chat_panel.h"
#include "ui/chat/image_attachment.h"
#include "ui/chat/pending_attachments.h"
#include "ui/chat/private_copy.h"
#include "util/data_paths.h"

namespace ks {

namespace {

QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

}  // namespace

void ChatPanel::AddAttachmentPaths(const QStringList& localPaths) { pending->AddPaths(localPaths); }

void ChatPanel::PickImages() {
  const QStringList paths =
      dialogs_.openFileNames(this, "选择图片", QString(), "图片 (*.png *.jpg *.jpeg *.webp *.bmp *.gif)");
  if (!paths.isEmpty()) AddAttachmentPaths(paths);
}

void ChatPanel::PickFiles() {
  const QStringList paths = dialogs_.openFileNames(this, "选择文件", QString(), QString());
  if (!paths.isEmpty()) AddAttachmentPaths(paths);
}

void ChatPanel::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ChatPanel::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) return;
  AddAttachmentPaths(files);
  event->acceptProposedAction();
  FocusInput();
}

void ChatPanel::OpenAttachment(const QString& path, const QString& b64, const QString& name,
                               AttachmentKind kind) {
  const std::string shownName = name.toStdString();
  const auto refused = [&](const QString& p) {
    dialogs_.warning(
        this, "附件",
        QString("为安全起见没有打开这个文件：它可以当作程序运行，或者不是附件显示的那种文件。\n%1").arg(p));
  };
  QString p = path;
  if (!p.isEmpty() && QFileInfo::exists(p) && !MayOpenAttachment(p.toStdString(), kind, shownName)) {
    // A thumbnail shows the picture the message carries; that is what gets opened instead.
    if (kind != AttachmentKind::Image || b64.isEmpty()) {
      refused(p);
      return;
    }
    p.clear();
  }
  if (p.isEmpty() || !QFileInfo::exists(p)) {
    p.clear();
    const QString folder = b64.isEmpty() ? QString() : PrivateTempFolder(ReopenedAttachmentsDir);
    if (!folder.isEmpty()) {
      // The source is gone but the message carries the picture: open a fresh copy of it.
      // The name comes from a conversation file, which may have been imported from anyone;
      // only a picture suffix decides which program the desktop starts for these bytes.
      QString suffix = QFileInfo(name).suffix();
      if (!IsImagePath("x." + suffix)) suffix = "png";
      const QString copy = folder + "/" + QUuid::createUuid().toString(QUuid::Id128) + "." + suffix;
      if (WritePrivateCopy(copy, QByteArray::fromBase64(b64.toLatin1()))) p = copy;
      // The copy carries a picture suffix of our choosing; its bytes must be a picture too.
      if (!p.isEmpty() && !MayOpenAttachment(p.toStdString(), AttachmentKind::Image, std::string())) {
        refused(path);
        return;
      }
    }
  }
  if (p.isEmpty()) {
    // No path at all: an attachment of an imported conversation, which keeps only the name.
    dialogs_.information(this, "附件",
                         path.isEmpty()
                             ? QString("这个附件在本机没有文件可打开：导入的对话只带附件的名字和大小。")
                             : QString("文件已不存在，可能被移动或删除：\n%1").arg(path));
    return;
  }
  if (!dialogs_.openUrl(QUrl::fromLocalFile(p))) {
    dialogs_.warning(this, "附件", QString("系统没有可用程序打开这个文件：\n%1").arg(p));
  }
}

}  // namespace ks
