#pragma once

#include <QFrame>
#include <memory>
#include <string>
#include <vector>

#include "conversation/session_search.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;

namespace ks {

class SearchWorker;

// The search over every stored conversation: a field whose results follow the typing (a
// short pause after the last key, the search itself on a worker thread) and a list of hits
// with title, date and the snippet around the match. Up and Down move through the hits,
// Enter opens one, Escape closes the search.
class SessionSearchBox : public QFrame {
  Q_OBJECT

 public:
  // At most this many hits are listed.
  static constexpr std::size_t kMaxHits = 60;

  explicit SessionSearchBox(QWidget* parent = nullptr);
  ~SessionSearchBox() override;

  // Shows the search with the field focused and its text selected, and searches again
  // (conversations may have been saved since).
  void Open();
  void Close();

  QLineEdit* Field() const { return field_; }
  QListWidget* Results() const { return results_; }
  // "没有找到…" when a search found nothing; empty otherwise.
  QString NothingFoundText() const;
  // The hits now listed, in the list's order.
  const std::vector<SessionSearchHit>& Hits() const { return hits_; }

 signals:
  void HitChosen(const ks::SessionSearchHit& hit);
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TextEdited();
  void StartSearch();
  void TakeAnswer();
  void ShowHits(std::vector<SessionSearchHit> hits);
  void FitListHeight();
  void MoveCurrent(int step);
  void Choose(int row);

  QLineEdit* field_ = nullptr;
  QListWidget* results_ = nullptr;
  QLabel* nothingFound_ = nullptr;
  QTimer* pause_ = nullptr;  // the typing pause before a search starts
  QTimer* poll_ = nullptr;   // takes the worker's answer
  std::unique_ptr<SearchWorker> worker_;
  std::vector<SessionSearchHit> hits_;
  bool chooseWhenAnswered_ = false;  // Enter came before the hits of the field's text
};

}  // namespace ks
