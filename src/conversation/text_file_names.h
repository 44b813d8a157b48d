#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ks {

// Extensions (lower case, without the dot) of files whose content is text.
// clang-format off
inline constexpr std::array<std::string_view, 130> kTextExtensions = {
    "txt", "text", "md", "markdown", "mdx", "rst", "adoc", "org", "log", "json",
    "jsonc", "json5", "csv", "tsv", "xml", "yml", "yaml", "toml", "ini", "cfg",
    "conf", "config", "properties", "env", "reg", "inf", "c", "h", "cc", "cpp",
    "cxx", "hpp", "hxx", "hh", "inl", "ipp", "inc", "tpl", "cs", "java",
    "kt", "kts", "scala", "go", "rs", "swift", "rb", "php", "pl", "lua",
    "py", "pyw", "pyi", "ipynb", "js", "jsx", "ts", "tsx", "mjs", "cjs",
    "vue", "svelte", "css", "scss", "sass", "less", "styl", "html", "htm", "xhtml",
    "svg", "sh", "bash", "zsh", "fish", "bat", "cmd", "ps1", "psd1", "psm1",
    "vbs", "asm", "s", "ld", "lds", "nasm", "mk", "cmake", "gradle", "pro",
    "pri", "rc", "def", "sln", "vcxproj", "csproj", "props", "filters", "sql", "diff",
    "patch", "tex", "bib", "srt", "vtt", "ass", "lrc", "gitignore", "gitattributes", "gitmodules",
    "editorconfig", "clang-format", "dockerignore", "npmrc", "lock", "manifest", "plist", "xaml", "resx", "po",
    "pot", "m", "mm", "r", "jl", "ex", "exs", "erl", "hs", "clj",
};

// Whole file names (lower case) of text files that usually come without an extension.
inline constexpr std::array<std::string_view, 15> kTextFileNames = {
    "makefile", "gnumakefile", "cmakelists.txt", "dockerfile", "license",
    "licence", "readme", "changelog", "authors", "notice",
    "copying", "hosts", ".gitignore", ".gitattributes", ".editorconfig",
};
// clang-format on

// Whether a file is text by its name: its extension (after the last dot of the last path
// component, ASCII case folded) is in kTextExtensions, or, when it has none, its whole
// name is in kTextFileNames. Either "/" or "\\" separates folders.
bool IsTextFileName(const std::wstring& path);

}  // namespace ks
