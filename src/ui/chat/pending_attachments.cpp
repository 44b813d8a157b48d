/*
 * Gathers what goes out with the next message in two lists, pictures and files, and mirrors them
 * as a row of chip buttons. Paths are checked for repeats, then kept as an encoded picture or as a
 * file's name, path and size; pasted pictures are encoded straight from memory. Each change to the
 * lists is followed by UpdateChips, which rebuilds the row from scratch, because a chip's click
 * removes its attachment by position. StatusChanged goes out after the row is rebuilt, so
 * listeners see lists and chips that agree.
 */
#include "ui/chat/pending_attachments.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include "conversation/request_body.h"
#include "ui/chat/image_attachment.h"
#include "ui/chat/private_copy.h"
#include "util/data_paths.h"
#include "util/text.h"

namespace ks {

namespace {

constexpr int kChipNameUnits = 18;

// Whether the file at `canonicalPath` is already waiting to be sent. Compared by the
// resolved path, so the same file reached through another spelling or a link counts too.
bool AlreadyPending(const QString& canonicalPath, const std::vector<ImageAttachment>& images,
                    const std::vector<FileAttachment>& files) {
  // An empty path matches nothing: a pasted picture whose copy could not be written has none.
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

PendingAttachments::PendingAttachments(QWidget* parent) {
  row_ = new QWidget(parent);
  layout_ = new QHBoxLayout(row_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(6);
  row_->hide();
}

void PendingAttachments::AddPaths(const QStringList& localPaths) {
  int added = 0;
  int repeated = 0;
  for (const QString& path : localPaths) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) continue;
    // Checked against the lists as they grow, so a text file given twice in one call counts as one
    // added and one repeated.
    if (AlreadyPending(info.canonicalFilePath(), images_, files_)) {
      ++repeated;
      continue;
    }
    ImageAttachment image;
    // A picture that cannot be encoded falls through and is added as a plain file.
    if (IsImagePath(path) && EncodeImageAttachment(path, image)) {
      images_.push_back(std::move(image));
      ++added;
      continue;
    }
    FileAttachment file;
    file.name = info.fileName().toStdString();
    file.path = Utf8ToWide(info.absoluteFilePath().toStdString());
    file.size = static_cast<std::uint64_t>(info.size());
    files_.push_back(std::move(file));
    ++added;
  }
  UpdateChips();
  // Silent when every path was passed over; repeats alone still get a status.
  if (added + repeated == 0) return;
  QString status = PendingStatus(images_, files_);
  if (repeated > 0) status += QString("；%1 个已经添加过，没有重复添加").arg(repeated);
  emit StatusChanged(status);
}

void PendingAttachments::AddPastedImage(const QImage& image) {
  if (image.isNull()) return;
  QImage scaled;
  const QByteArray bytes = EncodeImageBytes(image, &scaled);
  const QString name = "paste-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz") + ".jpg";
  const QString folder = PrivateTempFolder(PastedImagesDir);
  const QString path = folder + "/" + name;
  ImageAttachment attachment;
  attachment.name = name.toStdString();
  attachment.b64 = bytes.toBase64().toStdString();
  // Without a private folder or a written copy the path stays empty, and the picture is still
  // added, carried by its base64 bytes.
  if (!folder.isEmpty() && WritePrivateCopy(path, bytes)) attachment.path = Utf8ToWide(path.toStdString());
  // The size is that of the picture EncodeImageBytes hands back in `scaled`, not of the pasted
  // original.
  attachment.width = scaled.width();
  attachment.height = scaled.height();
  images_.push_back(std::move(attachment));
  UpdateChips();
  QString status = "已从剪贴板添加 1 张图片";
  if (images_.size() + files_.size() > 1) {
    status += QString("，共 %1 张图片、%2 个文件").arg(images_.size()).arg(files_.size());
  }
  emit StatusChanged(status);
}

// Emits no StatusChanged, and neither does Replace; a caller that wants a status shown has to set
// it.
void PendingAttachments::Clear() {
  images_.clear();
  files_.clear();
  UpdateChips();
}

void PendingAttachments::Replace(std::vector<ImageAttachment> images, std::vector<FileAttachment> files) {
  images_ = std::move(images);
  files_ = std::move(files);
  UpdateChips();
}

// Takes out every layout item, the trailing stretch included, so repeated rebuilds leave nothing
// behind.
void PendingAttachments::UpdateChips() {
  while (QLayoutItem* item = layout_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (size_t i = 0; i < images_.size(); ++i) {
    // The click handler holds an index, valid only until the list changes: with three pictures,
    // removing 0 moves picture 2 to 1, so the chips must be rebuilt at once.
    AddChip("图片 " + QString::fromStdString(images_[i].name).left(kChipNameUnits), [this, i] {
      images_.erase(images_.begin() + static_cast<std::ptrdiff_t>(i));
      UpdateChips();
      emit StatusChanged(PendingStatus(images_, files_));
    });
  }
  for (size_t i = 0; i < files_.size(); ++i) {
    // Said before sending, so nobody expects the model to have read the whole file.
    const bool cut = InlinedTextIsCut(files_[i]);
    QPushButton* chip = AddChip(
        "文件 " + QString::fromStdString(files_[i].name).left(kChipNameUnits) + (cut ? "（已截断）" : ""),
        [this, i] {
          files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(i));
          UpdateChips();
          emit StatusChanged(PendingStatus(images_, files_));
        });
    if (cut) chip->setToolTip(QString("文件较长，只发送开头的 %1 字节").arg(kAttachmentInlineBytes));
  }
  layout_->addStretch(1);
  row_->setVisible(!IsEmpty());
}

QPushButton* PendingAttachments::AddChip(const QString& label, std::function<void()> onRemove) {
  auto* chip = new QPushButton(label + "  ×", row_);
  chip->setObjectName("Pill");
  chip->setCursor(Qt::PointingHandCursor);
  // Safe although the rebuild removes this very chip: widgets go with deleteLater().
  connect(chip, &QPushButton::clicked, this, [onRemove] { onRemove(); });
  layout_->addWidget(chip);
  return chip;
}

}  // namespace ks
