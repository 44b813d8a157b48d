#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "conversation/chat_message.h"

class QHBoxLayout;
class QImage;
class QPushButton;
class QWidget;

namespace ks {

// The pictures and files waiting to be sent with the next message, shown as chips in a row
// above the input; a chip's click takes its attachment away again.
class PendingAttachments : public QObject {
  Q_OBJECT

 public:
  // The row is made as a child of `parent`, hidden while nothing waits.
  explicit PendingAttachments(QWidget* parent);

  QWidget* Row() const { return row_; }
  bool IsEmpty() const { return images_.empty() && files_.empty(); }
  const std::vector<ImageAttachment>& Images() const { return images_; }
  const std::vector<FileAttachment>& Files() const { return files_; }

  // Adds the files at `localPaths`: pictures as pictures, everything else as files. Missing
  // files and folders are passed over, files already waiting are not added twice.
  void AddPaths(const QStringList& localPaths);
  void AddPastedImage(const QImage& image);
  void Clear();
  // Puts exactly these in waiting (a message taken back for editing, or what waited before).
  void Replace(std::vector<ImageAttachment> images, std::vector<FileAttachment> files);

 signals:
  // What waits now, said after a change the user made.
  void StatusChanged(const QString& text);

 private:
  void UpdateChips();
  QPushButton* AddChip(const QString& label, std::function<void()> onRemove);

  QWidget* row_ = nullptr;
  QHBoxLayout* layout_ = nullptr;
  std::vector<ImageAttachment> images_;
  std::vector<FileAttachment> files_;
};

}  // namespace ks
