#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <string>
#include <vector>

class QTextDocument;

namespace ks {

// Colours the code of a code block by its canonical language tag, line by line, with one
// piece of per-line state for block comments that span lines. The rules are fixed when it
// is built; a block whose language changes gets a new highlighter.
class CodeHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  // `document` becomes the Qt parent. `lang` is a tag from NormalizeFenceLang (UTF-8).
  CodeHighlighter(QTextDocument* document, const std::string& lang);
  ~CodeHighlighter() override;

 protected:
  void highlightBlock(const QString& text) override;

 private:
  struct HighlightRule {
    QRegularExpression pattern;
    QTextCharFormat format;
  };

  void AddRule(const QString& pattern, const QColor& color, bool bold = false);
  void ApplyBlockComments(const QString& text);

  std::vector<HighlightRule> rules_;
  QRegularExpression commentStart_;  // empty pattern: the language has no block comments
  QRegularExpression commentEnd_;
  QTextCharFormat blockCommentFormat_;
};

}  // namespace ks
