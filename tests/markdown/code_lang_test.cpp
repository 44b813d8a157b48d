/*
 * Pins down three functions that deal with the language of a code block: one turns a fence's info
 * text into a canonical tag, one guesses a tag from the code itself, and one turns a tag into the
 * label a reader sees. The tags are their shared vocabulary, so a tag renamed in one table has to
 * change in the others too. Each test walks a table of pairs and prints the failing input.
 */
#include <gtest/gtest.h>

#include "markdown/code_lang.h"

namespace ks {
namespace {

// The info text is trimmed, stripped of leading punctuation, cut at the first separator and
// lowercased before the lookup: "python3 title=demo" is cut to "python3", which maps to "python".
// A name outside the table passes through in lower case, so "Lua" gives "lua". Input without a
// name, such as "{.}" or blanks, gives an empty tag and not "text".
TEST(NormalizeFenceLang, MapsSpellingsToCanonicalTags) {
  const struct {
    const char* info;
    const char* tag;
  } cases[] = {
      {"Python", "python"},
      {"  py  ", "python"},
      {"{.python}", "python"},
      {"python3 title=demo", "python"},
      {"py;", "python"},
      {".py", "python"},
      {":py", "python"},
      {"\tpy\r", "python"},
      {"C++", "cpp"},
      {"H", "cpp"},
      {"hpp", "cpp"},
      {"c", "cpp"},
      {"cxx", "cpp"},
      {"cc", "cpp"},
      {"C#", "csharp"},
      {"cs", "csharp"},
      {"zsh", "bash"},
      {"console", "bash"},
      {"sh", "bash"},
      {"shell", "bash"},
      {"ps1", "powershell"},
      {"pwsh", "powershell"},
      {"js,linenos", "javascript"},
      {"mjs", "javascript"},
      {"node", "javascript"},
      {"ts", "typescript"},
      {"yml", "yaml"},
      {"json5", "json"},
      {"xml", "html"},
      {"svg", "html"},
      {"htm", "html"},
      {"md", "markdown"},
      {"rs", "rust"},
      {"golang", "go"},
      {"java", "java"},
      {"kt", "kotlin"},
      {"SQL", "sql"},
      {"bat", "batch"},
      {"cmd", "batch"},
      {"CMake", "cmake"},
      {"toml", "ini"},
      {"conf", "ini"},
      {"patch", "diff"},
      {"mermaid", "mermaid"},
      {"TXT", "text"},
      {"plain", "text"},
      {"plaintext", "text"},
      {"jsx", "jsx"},
      {"Lua", "lua"},
      {"{}", ""},
      {"", ""},
      {"   ", ""},
      {"{.}", ""},
      {"中文", "中文"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeFenceLang(c.info), c.tag) << c.info;
}

// Unlike the info text, code that matches no rule gets "text", even when it is empty. Some rules
// need two signs: "import os" alone is text, but with a print call below it is Python. A snippet
// carrying signs of two languages shows which rule comes first, so reordering the rules breaks the
// last cases.
TEST(DetectCodeLang, FirstMatchingContentRuleWins) {
  const struct {
    const char* code;
    const char* tag;
  } cases[] = {
      {"", "text"},
      {"hello world", "text"},
      {"#include <cstdio>\nint x;", "cpp"},
      {"auto v = std::vector<int>{};", "cpp"},
      {"int main() { return 0; }", "cpp"},
      {"def f(x): return x", "python"},
      {"def f(x)", "text"},  // no colon
      {"import os", "text"},
      {"import os\nprint(os.name)", "python"},
      {"from a import b", "python"},
      {"const x = 1;", "javascript"},
      {"function f() {}", "javascript"},
      {"xs.map(x => x)", "javascript"},
      {"{\"a\": 1}", "json"},
      {"{ \"a\": 1 }", "text"},  // brace not directly before the quote
      {"<?xml version=\"1.0\"?>", "html"},
      {"<div>x</div>", "html"},
      {"SELECT a FROM t", "sql"},
      {"select a from t", "sql"},
      {"#!/bin/sh\necho hi", "bash"},
      {"$ ls -la", "bash"},
      {"sudo apt update", "bash"},
      // Order decides: C++ with only "const " reads as JavaScript, "$ " anywhere as shell.
      {"const int x = 1;", "javascript"},
      {"std::string s = \"$ \";", "cpp"},
      {"#include <x>\ndef f(): pass", "cpp"},
      {"def f(): return {\"a\": 1}", "python"},
      {"SELECT \"$ \"", "sql"},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectCodeLang(c.code), c.tag) << c.code;
}

// An empty tag shares its label with "text", so a block without a language still has something to
// show. A tag without a fixed label is its own label, as "jsx" is.
TEST(CodeLangLabel, ShowsTheFixedLabelOrTheTagItself) {
  const struct {
    const char* tag;
    const char* label;
  } cases[] = {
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
      {"jsx", "jsx"},
      {"Python", "Python"},  // not a canonical tag: shown as it is
  };
  for (const auto& c : cases) EXPECT_EQ(CodeLangLabel(c.tag), c.label) << c.tag;
}

}  // namespace
}  // namespace ks
