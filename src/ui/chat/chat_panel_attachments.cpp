// Pending attachments (buttons, paste, dropped paths), their chips, and opening the
// attachments of shown messages.
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include "conversation/attachment_opening.h"
#include "conversation/request_body.h"
#include "ui/chat/chat_panel.h"
#include "ui/chat/image_attachment.h"
#include "util/data_paths.h"
#include "util/private_temp.h"
#include "util/text.h"

namespace ks {

namespace {

constexpr int kChipNameUnits = 18;

// Pictures land in the shared temporary folder, where other users could read them or
// have put something in their place: only a folder of this user's own is used. Empty when
// there is none.
QString PrivateTempFolder(std::string (*folderIn)(const std::string& tempRoot)) {
  const QString tmp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return QString::fromStdString(folderIn(tmp.toStdString()));
}

bool WritePrivateCopy(const QString& path, const QByteArray& bytes) {
  return WriteNewPrivateFile(path.toStdString(), bytes.toStdString());
}

QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

// Whether the file at `canonicalPath` is already waiting to be sent. Compared by the
// resolved path, so the same file reached through another spelling or a link counts too.
bool AlreadyPending(const QString& canonicalPath, const std::vector<ImageAttachment>& images,
                    const std::vector<FileAttachment>& files) {
  const auto same = [&](const std::wstring& path) {
    return !path.empty() && QFileInfo(QString::fromStdWString(path)).canonicalFilePath() == canonicalPath;
  };
  for (const ImageAttachment& image : images) {
    if (same(image.path)) return true;
  }
  for (const FileAttachment& file : files) {
    if (same(file.path)) return true;
  }
  return false;
}

// Everything waiting to be sent, not just what the last action added; empty when nothing is.
QString PendingStatus(const std::vector<ImageAttachment>& images, const std::vector<FileAttachment>& files) {
  if (images.empty() && files.empty()) return QString();
  return QString("已添加 %1 张图片、%2 个文件").arg(images.size()).arg(files.size());
}

}  // namespace

void ChatPanel::AddAttachmentPaths(const QStringList& localPaths) {
  int added = 0;
  int repeated = 0;
  for (const QString& path : localPaths) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) continue;
    if (AlreadyPending(info.canonicalFilePath(), pendingImages, pendingFiles)) {
      ++repeated;
      continue;
    }
    ImageAttachment image;
    if (IsImagePath(path) && EncodeImageAttachment(path, image)) {
      pendingImages.push_back(std::move(image));
      ++added;
      continue;
    }
    FileAttachment file;
    file.name = info.fileName().toStdString();
    file.path = Utf8ToWide(info.absoluteFilePath().toStdString());
    file.size = static_cast<std::uint64_t>(info.size());
    pendingFiles.push_back(std::move(file));
    ++added;
  }
  UpdatePendingChips();
  if (added + repeated == 0) return;
  QString status = PendingStatus(pendingImages, pendingFiles);
  if (repeated > 0) status += QString("；%1 个已经添加过，没有重复添加").arg(repeated);
  statusLabel->setText(status);
}

void ChatPanel::AddPastedImage(const QImage& image) {
  if (image.isNull()) return;
  QImage scaled;
  const QByteArray bytes = EncodeImageBytes(image, &scaled);
  const QString name = "paste-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz") + ".jpg";
  const QString folder = PrivateTempFolder(PastedImagesDir);
  const QString path = folder + "/" + name;
  ImageAttachment attachment;
  attachment.name = name.toStdString();
  attachment.b64 = bytes.toBase64().toStdString();
  if (!folder.isEmpty() && WritePrivateCopy(path, bytes)) attachment.path = Utf8ToWide(path.toStdString());
  attachment.width = scaled.width();
  attachment.height = scaled.height();
  pendingImages.push_back(std::move(attachment));
  UpdatePendingChips();
  QString status = "已从剪贴板添加 1 张图片";
  if (pendingImages.size() + pendingFiles.size() > 1) {
    status += QString("，共 %1 张图片、%2 个文件").arg(pendingImages.size()).arg(pendingFiles.size());
  }
  statusLabel->setText(status);
}

void ChatPanel::UpdatePendingChips() {
  while (QLayoutItem* item = pendingLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (size_t i = 0; i < pendingImages.size(); ++i) {
    AddPendingChip("图片 " + QString::fromStdString(pendingImages[i].name).left(kChipNameUnits), [this, i] {
      pendingImages.erase(pendingImages.begin() + static_cast<std::ptrdiff_t>(i));
      UpdatePendingChips();
      statusLabel->setText(PendingStatus(pendingImages, pendingFiles));
    });
  }
  for (size_t i = 0; i < pendingFiles.size(); ++i) {
    // Said before sending, so nobody expects the model to have read the whole file.
    const bool cut = InlinedTextIsCut(pendingFiles[i]);
    QPushButton* chip = AddPendingChip(
        "文件 " + QString::fromStdString(pendingFiles[i].name).left(kChipNameUnits) + (cut ? "（已截断）" : ""),
        [this, i] {
          pendingFiles.erase(pendingFiles.begin() + static_cast<std::ptrdiff_t>(i));
          UpdatePendingChips();
          statusLabel->setText(PendingStatus(pendingImages, pendingFiles));
        });
    if (cut) chip->setToolTip(QString("文件较长，只发送开头的 %1 字节").arg(kAttachmentInlineBytes));
  }
  pendingLayout->addStretch(1);
  pendingRow->setVisible(!pendingImages.empty() || !pendingFiles.empty());
}

QPushButton* ChatPanel::AddPendingChip(const QString& label, std::function<void()> onRemove) {
  auto* chip = new QPushButton(label + "  ×", pendingRow);
  chip->setObjectName("Pill");
  chip->setCursor(Qt::PointingHandCursor);
  // Safe although the rebuild removes this very chip: widgets go with deleteLater().
  connect(chip, &QPushButton::clicked, this, [onRemove] { onRemove(); });
  pendingLayout->addWidget(chip);
  return chip;
}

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
    dialogs_.warning(this, "附件",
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
                         path.isEmpty() ? QString("这个附件在本机没有文件可打开：导入的对话只带附件的名字和大小。")
                                        : QString("文件已不存在，可能被移动或删除：\n%1").arg(path));
    return;
  }
  if (!dialogs_.openUrl(QUrl::fromLocalFile(p))) {
    dialogs_.warning(this, "附件", QString("系统没有可用程序打开这个文件：\n%1").arg(p));
  }
}

}  // namespace ks
