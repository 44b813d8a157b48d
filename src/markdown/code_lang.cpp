/*
 * Turns the language note of a code fence into a canonical tag, guesses a tag from the code
 * itself, and maps tags to display labels. Normalizing and labelling are exact lookups in two
 * constant tables, and both hand back their input when no row matches, so an unlisted language
 * still gets a usable name. The tags that detection returns all have a row in the label table.
 */
#include "markdown/code_lang.h"

#include <string_view>

#include "markdown/ascii_trim.h"
#include "util/text.h"

namespace ks {
namespace {

// Both views point at string literals, which live as long as the program; the lookups copy them
// into strings before returning.
struct Alias {
  std::string_view from;
  std::string_view to;
};

// Spellings models put after a fence, mapped to the tag the highlighter and labels know.
// clang-format off
constexpr Alias kAliases[] = {
    {"c++", "cpp"},         {"cxx", "cpp"},          {"cc", "cpp"},
    {"hpp", "cpp"},         {"cpp", "cpp"},          {"h", "cpp"},
    {"c", "cpp"},           {"c#", "csharp"},        {"cs", "csharp"},
    {"csharp", "csharp"},   {"py", "python"},        {"python3", "python"},
    {"python", "python"},   {"js", "javascript"},    {"javascript", "javascript"},
    {"mjs", "javascript"},  {"node", "javascript"},  {"ts", "typescript"},
    {"typescript", "typescript"},                    {"sh", "bash"},
    {"shell", "bash"},      {"bash", "bash"},        {"zsh", "bash"},
    {"console", "bash"},    {"ps1", "powershell"},   {"powershell", "powershell"},
    {"pwsh", "powershell"}, {"yml", "yaml"},         {"yaml", "yaml"},
    {"json5", "json"},      {"json", "json"},        {"htm", "html"},
    {"html", "html"},       {"xml", "html"},         {"svg", "html"},
    {"md", "markdown"},     {"markdown", "markdown"}, {"rs", "rust"},
    {"rust", "rust"},       {"go", "go"},            {"golang", "go"},
    {"java", "java"},       {"kt", "kotlin"},        {"kotlin", "kotlin"},
    {"sql", "sql"},         {"bat", "batch"},        {"cmd", "batch"},
    {"batch", "batch"},     {"cmake", "cmake"},      {"ini", "ini"},
    {"toml", "ini"},        {"conf", "ini"},         {"diff", "diff"},
    {"patch", "diff"},      {"mermaid", "mermaid"},  {"text", "text"},
    {"txt", "text"},        {"plain", "text"},       {"plaintext", "text"},
};

// Keyed by the canonical tags on the right side of the alias table, plus the empty tag of a fence
// without a language. A new canonical tag needs a row here, or its raw spelling is shown as the
// label.
constexpr Alias kLabels[] = {
    {"", "纯文本"},
    {"text", "纯文本"},
    {"cpp", "C/C++"},
    {"csharp", "C#"},
    {"python", "Python"},
    {"javascript", "JavaScript"},
    {"typescript", "TypeScript"},
    {"bash", "Shell"},
    {"powershell", "PowerShell"},
    {"json", "JSON"},
    {"yaml", "YAML"},
    {"html", "HTML/XML"},
    {"markdown", "Markdown"},
    {"rust", "Rust"},
    {"go", "Go"},
    {"java", "Java"},
    {"kotlin", "Kotlin"},
    {"sql", "SQL"},
    {"batch", "批处理"},
    {"cmake", "CMake"},
    {"ini", "配置"},
    {"diff", "Diff"},
    {"mermaid", "Mermaid 图表"},
};
// clang-format on

bool Has(std::string_view code, std::string_view needle) {
  return code.find(needle) != std::string_view::npos;
}

}  // namespace

std::string NormalizeFenceLang(const std::string& info) {
  // The alias table is in lower case and compared exactly, so folding has to come before the
  // lookup.
  std::string s = AsciiLower(std::string(TrimControlAndSpace(info)));
  // Pandoc-style attribute forms such as {.python} or .py lose their decoration.
  const size_t first = s.find_first_not_of("{.:");
  // A string made only of decoration has no first character to keep and is erased whole, ending as
  // the empty tag.
  s.erase(0, first == std::string::npos ? s.size() : first);
  const size_t last = s.find_last_not_of("};");
  // Closing marks go before the word is cut: "{.python}" is "python}" at this point and becomes
  // "python".
  s.erase(last == std::string::npos ? 0 : last + 1);
  // Only the first word names the language ("python title=x", "js,linenos").
  const size_t cut = s.find_first_of(" \t,;");
  // With "{.py .numbered}" the steps above leave "py .numbered", the cut leaves "py", and the
  // alias lookup gives "python".
  if (cut != std::string::npos) s.erase(cut);
  for (const Alias& a : kAliases) {
    if (a.from == s) return std::string(a.to);
  }
  // An unlisted language passes through in lower case, without its decoration.
  return s;
}

std::string DetectCodeLang(const std::string& code) {
  // Plain substring tests, first match wins: the order settles ambiguous code.
  const std::string_view c(code);
  // C++ is tested first because its code often contains "const " too, which would otherwise make
  // it JavaScript below.
  if (Has(c, "#include") || Has(c, "std::") || Has(c, "int main(")) return "cpp";
  // Both parts are required, since a colon alone occurs in nearly every language.
  if (Has(c, "def ") && Has(c, ":")) return "python";
  if (Has(c, "import ") && (Has(c, "from ") || Has(c, "print("))) return "python";
  if (Has(c, "function ") || Has(c, "const ") || Has(c, "=>")) return "javascript";
  // The quote must follow the brace directly: {"a": 1} passes both tests.
  if (Has(c, "{\"") && Has(c, "\":")) return "json";
  if (Has(c, "<?xml") || Has(c, "<html") || Has(c, "<div")) return "html";
  if (Has(c, "SELECT ") || Has(c, "select ") || Has(c, "FROM ")) return "sql";
  if (Has(c, "#!/bin/") || Has(c, "$ ") || Has(c, "sudo ")) return "bash";
  return "text";
}

// Expects a tag that is already normalized: "cpp" gives "C/C++", while "cxx" has no row and comes
// back unchanged.
std::string CodeLangLabel(const std::string& lang) {
  for (const Alias& l : kLabels) {
    if (l.from == lang) return std::string(l.to);
  }
  return lang;
}

}  // namespace ks
