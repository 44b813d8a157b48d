/*
 * Colours code one line at a time with an ordered list of regular expressions. RuleFamily turns a
 * language tag into a cache key, BuildRules makes the rules for that key once, and RulesFor hands
 * the stored object to the highlighters, which keep only a reference. For each line Qt passes in,
 * highlightBlock applies the rules in list order and then, if the language has block comments,
 * lets ApplyBlockComments paint over them. Whether a comment is still open travels to the next
 * line as Qt's block state.
 */
#include "render/code_highlighter.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextDocument>
#include <iterator>
#include <map>
#include <memory>
#include <set>

namespace ks {
namespace {

// One palette, made for the dark theme.
const QColor kKeyword(199, 139, 245);
const QColor kType(111, 209, 196);
const QColor kString(155, 211, 139);
const QColor kNumber(232, 177, 113);
const QColor kComment(118, 130, 143);
const QColor kAccent(224, 139, 139);
const QColor kKey(124, 184, 255);

// Stored as Qt's block state of a line. Qt highlights the following line again when this value
// changes, so every path through highlightBlock has to set one of the two.
constexpr int kStateOutsideComment = 0;
constexpr int kStateInsideComment = 1;

// Patterns as handed to the regular-expression engine.
const char* const kStringPattern = R"("(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'|`[^`]*`)";
// The leading word boundary leaves the digits of a name such as x86 alone, while 0x1F and 2.5e-3
// are each one match.
const char* const kNumberPattern = R"(\b(?:0[xX][0-9a-fA-F]+|\d+\.?\d*(?:[eE][-+]?\d+)?)\b)";
// The closing word boundary makes the order of the words irrelevant: "do" fails on "double", and
// the engine goes on to the longer word.
const char* const kKeywordPattern = R"(\b(%1)\b)";
// Case is ignored from the option onwards, so "select" matches the listed "SELECT".
const char* const kKeywordNoCasePattern = R"(\b(?i)(%1)\b)";
const char* const kPreprocessorPattern = R"(^\s*#\s*\w+)";
const char* const kSlashCommentPattern = R"(//[^\n]*)";
const char* const kHashCommentPattern = R"(#[^\n]*)";
const char* const kSqlCommentPattern = R"(--[^\n]*)";
const char* const kBlockCommentStart = R"(/\*)";
const char* const kBlockCommentEnd = R"(\*/)";
const char* const kTripleQuotePattern = R"(""".*?"""|'''.*?''')";
// The lookahead requires a colon but leaves it out of the match, so only the quoted key takes the
// key colour.
const char* const kJsonKeyPattern = R"("(?:\\.|[^"\\])*"(?=\s*:))";
const char* const kJsonLiteralPattern = R"(\b(?:true|false|null)\b)";
const char* const kConfigKeyPattern = R"(^\s*[\w.\-]+(?=\s*:))";
const char* const kMarkupTagPattern = R"(<\/?[\w\-]+)";
// Each line is matched as a text of its own, so the anchor in these three patterns means the start
// of a line of the diff.
const char* const kDiffAddedPattern = R"(^\+[^\n]*)";
const char* const kDiffRemovedPattern = R"(^-[^\n]*)";
const char* const kDiffHunkPattern = R"(^@@[^\n]*)";

// One list serves the whole "cpp" family, so a word such as "fn" is coloured in each of its
// languages.
const char* const kCFamilyKeywords[] = {
    "alignas",  "alignof",  "asm",       "auto",     "bool",    "break",     "case",   "catch",    "char",
    "class",    "const",    "constexpr", "continue", "default", "delete",    "do",     "double",   "else",
    "enum",     "explicit", "export",    "extern",   "false",   "float",     "for",    "friend",   "goto",
    "if",       "inline",   "int",       "long",     "mutable", "namespace", "new",    "noexcept", "nullptr",
    "operator", "private",  "protected", "public",   "return",  "short",     "signed", "sizeof",   "static",
    "struct",   "switch",   "template",  "this",     "throw",   "true",      "try",    "typedef",  "typename",
    "union",    "unsigned", "using",     "virtual",  "void",    "volatile",  "while",  "let",      "mut",
    "fn",       "impl",     "pub",       "match",    "trait",   "use",       "mod",    "func",     "defer",
    "go",       "chan",     "interface", "package",  "extends", "final",     "var",    "val",      "object",
    "override"};
// Adding or removing a word means changing this count too; a word dropped by accident stops the
// build. The lists below are guarded the same way.
static_assert(std::size(kCFamilyKeywords) == 82);

const char* const kCFamilyTypes[] = {
    "size_t",     "uint8_t",    "uint16_t", "uint32_t", "uint64_t", "int8_t", "int16_t",
    "int32_t",    "int64_t",    "string",   "wstring",  "vector",   "map",    "unordered_map",
    "shared_ptr", "unique_ptr", "optional", "u32",      "i32",      "usize",  "str"};
static_assert(std::size(kCFamilyTypes) == 21);

const char* const kPythonKeywords[] = {
    "and",    "as",     "assert", "async",  "await",   "break",    "class", "continue", "def",
    "del",    "elif",   "else",   "except", "finally", "for",      "from",  "global",   "if",
    "import", "in",     "is",     "lambda", "None",    "nonlocal", "not",   "or",       "pass",
    "raise",  "return", "True",   "False",  "try",     "while",    "with",  "yield",    "self"};
static_assert(std::size(kPythonKeywords) == 36);

const char* const kJavaScriptKeywords[] = {
    "const", "let",     "var",   "function", "return", "if",     "else",       "for",     "while",
    "class", "extends", "new",   "this",     "import", "from",   "export",     "default", "async",
    "await", "try",     "catch", "finally",  "throw",  "typeof", "instanceof", "null",    "undefined",
    "true",  "false",   "of",    "in",       "delete", "switch", "case",       "break",   "continue"};
static_assert(std::size(kJavaScriptKeywords) == 36);

const char* const kShellKeywords[] = {"if",   "then", "else", "elif", "fi",       "for",    "while",
                                      "do",   "done", "case", "esac", "function", "return", "export",
                                      "echo", "cd",   "sudo", "tar",  "git",      "npm"};
static_assert(std::size(kShellKeywords) == 20);

const char* const kSqlKeywords[] = {"SELECT", "FROM",   "WHERE", "INSERT", "INTO",   "VALUES", "UPDATE",
                                    "SET",    "DELETE", "JOIN",  "LEFT",   "RIGHT",  "INNER",  "ON",
                                    "GROUP",  "BY",     "ORDER", "LIMIT",  "CREATE", "TABLE",  "DROP",
                                    "ALTER",  "AND",    "OR",    "NOT",    "NULL",   "AS",     "DISTINCT"};
static_assert(std::size(kSqlKeywords) == 28);

// Puts the words into the pattern's %1 as alternatives, so "if" and "then" become "if|then". They
// are not escaped, so a word containing a regular-expression character would change the pattern.
template <size_t N>
QString WordPattern(const char* pattern, const char* const (&words)[N]) {
  QStringList list;
  for (const char* w : words) list << QString::fromLatin1(w);
  return QString::fromLatin1(pattern).arg(list.join('|'));
}

// The comparison is exact and case-sensitive, so "CPP" would not match "cpp".
bool IsOneOf(const std::string& lang, std::initializer_list<const char*> tags) {
  for (const char* t : tags) {
    if (lang == t) return true;
  }
  return false;
}

// Languages highlighted by the same rules share them: the first language of the family names
// the family.
std::string RuleFamily(const std::string& lang) {
  // These groups must agree with the branches of BuildRules. The cached rules are built from
  // whichever member is asked for first, so two languages that need different rules may not share
  // a group.
  if (IsOneOf(lang, {"cpp", "csharp", "java", "rust", "go", "kotlin"})) return "cpp";
  if (IsOneOf(lang, {"javascript", "typescript"})) return "javascript";
  if (IsOneOf(lang, {"yaml", "ini"})) return "yaml";
  if (IsOneOf(lang, {"bash", "powershell", "batch"})) return "bash";
  if (IsOneOf(lang, {"html", "markdown"})) return "html";
  // "diff" has a key of its own although it shares a branch with "html" in BuildRules, because
  // that branch adds three rules for it alone.
  if (IsOneOf(lang, {"python", "json", "diff", "sql"})) return lang;
  // Tags not listed above share one entry, which holds just the string rule.
  return std::string();
}

// The order of the AddRule calls is the order of precedence: where two rules match the same
// characters, the one added later decides their format. Moving a call therefore changes colours
// even if its pattern stays the same.
CodeHighlighter::Rules BuildRules(const std::string& lang) {
  using Rule = CodeHighlighter::Rule;
  using Rules = CodeHighlighter::Rules;

  Rules rules;
  const auto AddRule = [&rules](const QString& pattern, const QColor& color, bool bold = false) {
    Rule rule;
    rule.pattern = QRegularExpression(pattern);
    rule.format.setForeground(color);
    if (bold) rule.format.setFontWeight(QFont::DemiBold);
    rules.rules.push_back(std::move(rule));
  };
  const QString string = QString::fromLatin1(kStringPattern);
  const QString number = QString::fromLatin1(kNumberPattern);
  // Stays false for languages without block comments, which leaves both delimiter patterns empty;
  // highlightBlock tests for that.
  bool blockComments = false;

  if (IsOneOf(lang, {"cpp", "csharp", "java", "rust", "go", "kotlin"})) {
    AddRule(WordPattern(kKeywordPattern, kCFamilyKeywords), kKeyword, true);
    AddRule(WordPattern(kKeywordPattern, kCFamilyTypes), kType);
    AddRule(QString::fromLatin1(kPreprocessorPattern), kAccent);
    AddRule(string, kString);
    AddRule(number, kNumber);
    AddRule(QString::fromLatin1(kSlashCommentPattern), kComment);
    blockComments = true;
  } else if (lang == "python") {
    AddRule(WordPattern(kKeywordPattern, kPythonKeywords), kKeyword, true);
    // Covers a triple-quoted string that ends on its own line, including any quotes inside it. The
    // plain string rule after it uses the same colour, so their overlap does not show.
    AddRule(QString::fromLatin1(kTripleQuotePattern), kString);
    AddRule(string, kString);
    AddRule(number, kNumber);
    AddRule(QString::fromLatin1(kHashCommentPattern), kComment);
  } else if (IsOneOf(lang, {"javascript", "typescript"})) {
    AddRule(WordPattern(kKeywordPattern, kJavaScriptKeywords), kKeyword, true);
    AddRule(string, kString);
    AddRule(number, kNumber);
    AddRule(QString::fromLatin1(kSlashCommentPattern), kComment);
    blockComments = true;
  } else if (lang == "json") {
    AddRule(string, kString);
    // Has to follow the string rule, which matches keys as well: in {"a": "b"} both are first
    // coloured as strings, then "a" is recoloured as a key.
    AddRule(QString::fromLatin1(kJsonKeyPattern), kKey);
    AddRule(QString::fromLatin1(kJsonLiteralPattern), kKeyword, true);
    AddRule(number, kNumber);
  } else if (IsOneOf(lang, {"yaml", "ini"})) {
    AddRule(QString::fromLatin1(kConfigKeyPattern), kKey);
    AddRule(string, kString);
    AddRule(number, kNumber);
    AddRule(QString::fromLatin1(kHashCommentPattern), kComment);
  } else if (IsOneOf(lang, {"bash", "powershell", "batch"})) {
    AddRule(WordPattern(kKeywordPattern, kShellKeywords), kKeyword, true);
    AddRule(string, kString);
    AddRule(number, kNumber);
    AddRule(QString::fromLatin1(kHashCommentPattern), kComment);
  } else if (IsOneOf(lang, {"html", "markdown", "diff"})) {
    AddRule(QString::fromLatin1(kMarkupTagPattern), kKeyword);
    AddRule(string, kString);
    if (lang == "diff") {
      // Added after the tag and string rules so that the colour of an added or removed line covers
      // the whole line, quoted parts included.
      AddRule(QString::fromLatin1(kDiffAddedPattern), kString);
      AddRule(QString::fromLatin1(kDiffRemovedPattern), kAccent);
      AddRule(QString::fromLatin1(kDiffHunkPattern), kType);
    }
  } else if (lang == "sql") {
    AddRule(WordPattern(kKeywordNoCasePattern, kSqlKeywords), kKeyword, true);
    AddRule(string, kString);
    AddRule(number, kNumber);
    AddRule(QString::fromLatin1(kSqlCommentPattern), kComment);
  } else {
    AddRule(string, kString);
  }

  if (blockComments) {
    rules.commentStart.setPattern(QString::fromLatin1(kBlockCommentStart));
    rules.commentEnd.setPattern(QString::fromLatin1(kBlockCommentEnd));
  }
  return rules;
}

}  // namespace

// Built once per language and kept: a pattern is compiled on its first match and the compiled
// form is shared by every copy, so only a language's first block pays for compiling.
const CodeHighlighter::Rules& CodeHighlighter::RulesFor(const std::string& lang) {
  static std::map<std::string, std::unique_ptr<const Rules>> byFamily;
  // Creates an empty entry on first use, which the next line fills. If "cpp" came first, a later
  // "go" finds the same entry and builds nothing.
  std::unique_ptr<const Rules>& rules = byFamily[RuleFamily(lang)];
  if (!rules) rules = std::make_unique<const Rules>(BuildRules(lang));
  // Entries are never replaced or erased, and the rules sit behind a pointer, so this reference
  // stays valid as the map grows. Highlighters rely on that, since they hold it for their whole
  // life.
  return *rules;
}

void CodeHighlighter::CompileRules(const std::string& lang) {
  const Rules& rules = RulesFor(lang);
  // The cached patterns themselves are compiled here, not copies, so later highlighters of the
  // same family find them ready.
  for (const Rule& rule : rules.rules) rule.pattern.optimize();
  rules.commentStart.optimize();
  rules.commentEnd.optimize();
}

// Passing the document to the base class attaches the highlighter to it, and Qt calls
// highlightBlock from then on. The comment format lives here rather than in the shared rules
// because it is the same for all languages.
CodeHighlighter::CodeHighlighter(QTextDocument* document, const std::string& lang)
    : QSyntaxHighlighter(document), rules_(RulesFor(lang)) {
  blockCommentFormat_.setForeground(kComment);
  blockCommentFormat_.setFontItalic(true);
}

CodeHighlighter::~CodeHighlighter() = default;

void CodeHighlighter::highlightBlock(const QString& text) {
  // Later rules overwrite earlier ones where they overlap: a keyword inside a string ends up
  // in the string colour, digits inside a string in the number colour.
  for (const Rule& rule : rules_.rules) {
    QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      // Replaces the earlier format instead of merging with it, so a keyword inside a string loses
      // its heavier weight along with its colour.
      setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), rule.format);
    }
  }
  if (rules_.commentStart.pattern().isEmpty()) {
    setCurrentBlockState(kStateOutsideComment);
    return;
  }
  ApplyBlockComments(text);
}

// Block comments come last so they cover every rule format. They ignore strings and line
// comments: a "/*" inside either still opens a comment.
void CodeHighlighter::ApplyBlockComments(const QString& text) {
  const qsizetype length = text.size();
  qsizetype pos = 0;
  // Qt reports -1 before the first line, so the test is for the inside state and anything else
  // counts as outside. A line that continues a comment starts at position 0 without looking for an
  // opener.
  if (previousBlockState() != kStateInsideComment) {
    const QRegularExpressionMatch start = rules_.commentStart.match(text);
    if (!start.hasMatch()) {
      setCurrentBlockState(kStateOutsideComment);
      return;
    }
    pos = start.capturedStart();
  }
  int state = kStateOutsideComment;
  // Each turn paints one comment. In a 16-character line with a comment at 2 to 8 and an unclosed
  // opener at 12, the first turn formats 7 characters from 2 and the second formats 4 from 12 and
  // leaves the state inside.
  for (;;) {
    // The end is searched from the opening delimiter itself, so "/*/" is a whole comment.
    const QRegularExpressionMatch end = rules_.commentEnd.match(text, pos);
    if (!end.hasMatch()) {
      // An empty line within a comment also ends up here with a length of 0: nothing is painted,
      // but the open state is still passed on.
      setFormat(static_cast<int>(pos), static_cast<int>(length - pos), blockCommentFormat_);
      state = kStateInsideComment;
      break;
    }
    const qsizetype e = end.capturedEnd();
    setFormat(static_cast<int>(pos), static_cast<int>(e - pos), blockCommentFormat_);
    const QRegularExpressionMatch next = rules_.commentStart.match(text, e);
    // The last comment was closed on this line, so the state keeps its initial outside value.
    if (!next.hasMatch()) break;
    pos = next.capturedStart();
  }
  setCurrentBlockState(state);
}

}  // namespace ks
