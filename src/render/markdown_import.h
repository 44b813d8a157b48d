#pragma once

#include <QString>

class QTextDocument;

namespace ks {

// Replaces the document with the Markdown rendered the way every message shows it: GitHub
// Markdown in which raw HTML is text (a reply about Vec<String> or a<b must keep its
// words), and inline code on a background of its own, which a monospace font alone does
// not make visible in Chinese text. Formulas become objects that show them typeset.
void ImportMarkdown(QTextDocument& document, const QString& markdown);

}  // namespace ks
