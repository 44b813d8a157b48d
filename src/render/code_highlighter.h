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

  struct Rule {
    QRegularExpression pattern;
    QTextCharFormat format;
  };
  struct Rules {
    std::vector<Rule> rules;
    QRegularExpression commentStart;  // empty pattern: the language has no block comments
    QRegularExpression commentEnd;
  };

  // The rules for `lang`, shared by every highlighter of that language.
  static const Rules& RulesFor(const std::string& lang);
  // Compiles the rules for `lang` now, which otherwise happens on their first match.
  static void CompileRules(const std::string& lang);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  void ApplyBlockComments(const QString& text);

  const Rules& rules_;
  QTextCharFormat blockCommentFormat_;
};

}  // namespace ks
