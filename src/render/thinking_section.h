#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "markdown/markdown_blocks.h"

class QLabel;
class QTimer;

namespace ks {

class TextBlock;

// What a thinking model thought before its answer, above the answer in muted colours. While
// the thinking streams in it is open under a live "思考中… N 秒"; once the answer begins it
// folds to one line "已思考 N 秒" that opens and closes on a click, Enter or Space. The
// thinking's text is a text block of its own, so it is selectable and copyable on its own
// and never part of the answer's.
class ThinkingSection : public QWidget {
  Q_OBJECT

 public:
  explicit ThinkingSection(QWidget* parent = nullptr);
  ~ThinkingSection() override;

  // The thinking of a stored reply: folded, with how long it took when that is known.
  void ShowStored(const std::string& thinking, std::optional<std::uint64_t> ms);

  // Thinking streams in: opens the section and counts the seconds in the header.
  void BeginLive();
  // More of the streamed thinking, as the reply reveals it.
  void Append(const QString& tail);
  // The answer has begun: stops the count and folds.
  void Fold(std::optional<std::uint64_t> ms);
  // The reply ended while still thinking: stops the count, keeps what is open open.
  void Settle(std::optional<std::uint64_t> ms);

  bool IsLive() const { return live_; }
  bool IsOpen() const { return open_; }
  void SetOpen(bool open);
  QString HeaderText() const;
  // The focusable line that opens and closes the section.
  QWidget* Header() const { return header_; }
  TextBlock* Body() const { return body_; }

 private:
  void ShowHeader();
  void Finish(std::optional<std::uint64_t> ms);

  QWidget* header_ = nullptr;
  QLabel* arrow_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* bodyFrame_ = nullptr;
  TextBlock* body_ = nullptr;
  MdBlock block_;  // the thinking given to the body so far
  bool bodyEmpty_ = true;
  QTimer* secondTick_ = nullptr;  // only while the thinking streams
  QElapsedTimer clock_;
  bool live_ = false;
  bool open_ = false;
  std::optional<std::uint64_t> durationMs_;
};

}  // namespace ks
