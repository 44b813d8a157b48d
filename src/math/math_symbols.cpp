/*
 * Holds the fixed tables that give TeX command names and typed characters their code point, font
 * and spacing class, with the lookup functions over them. Commands are found by name through
 * FindByName, while characters typed directly are found by code point in a table of their own,
 * because the same sign can be treated differently in the two cases. Delimiters have a separate
 * table, since only some symbols may serve as one. The tables are constant and the lookups keep no
 * state, so calls may come in any order. A miss is reported as a null pointer or false, and the
 * caller decides what to do with the name.
 */
#include "math/math_symbols.h"

#include <algorithm>
#include <iterator>

namespace ks::math {

namespace {

using F = MathFont;
using C = AtomClass;

// Letters are set in the math italic font, capital Greek upright as in TeX.
// clang-format off
const SymbolInfo kSymbols[] = {
    // Greek
    {"alpha", 0x3B1, F::MathItalic, C::Ord}, {"beta", 0x3B2, F::MathItalic, C::Ord},
    {"gamma", 0x3B3, F::MathItalic, C::Ord}, {"delta", 0x3B4, F::MathItalic, C::Ord},
    {"epsilon", 0x3F5, F::MathItalic, C::Ord}, {"varepsilon", 0x3B5, F::MathItalic, C::Ord},
    {"zeta", 0x3B6, F::MathItalic, C::Ord}, {"eta", 0x3B7, F::MathItalic, C::Ord},
    {"theta", 0x3B8, F::MathItalic, C::Ord}, {"vartheta", 0x3D1, F::MathItalic, C::Ord},
    {"iota", 0x3B9, F::MathItalic, C::Ord}, {"kappa", 0x3BA, F::MathItalic, C::Ord},
    {"lambda", 0x3BB, F::MathItalic, C::Ord}, {"mu", 0x3BC, F::MathItalic, C::Ord},
    {"nu", 0x3BD, F::MathItalic, C::Ord}, {"xi", 0x3BE, F::MathItalic, C::Ord},
    {"pi", 0x3C0, F::MathItalic, C::Ord}, {"varpi", 0x3D6, F::MathItalic, C::Ord},
    {"rho", 0x3C1, F::MathItalic, C::Ord}, {"varrho", 0x3F1, F::MathItalic, C::Ord},
    {"sigma", 0x3C3, F::MathItalic, C::Ord}, {"varsigma", 0x3C2, F::MathItalic, C::Ord},
    {"tau", 0x3C4, F::MathItalic, C::Ord}, {"upsilon", 0x3C5, F::MathItalic, C::Ord},
    {"phi", 0x3D5, F::MathItalic, C::Ord}, {"varphi", 0x3C6, F::MathItalic, C::Ord},
    {"chi", 0x3C7, F::MathItalic, C::Ord}, {"psi", 0x3C8, F::MathItalic, C::Ord},
    {"omega", 0x3C9, F::MathItalic, C::Ord},
    {"Gamma", 0x393, F::MainRegular, C::Ord}, {"Delta", 0x394, F::MainRegular, C::Ord},
    {"Theta", 0x398, F::MainRegular, C::Ord}, {"Lambda", 0x39B, F::MainRegular, C::Ord},
    {"Xi", 0x39E, F::MainRegular, C::Ord}, {"Pi", 0x3A0, F::MainRegular, C::Ord},
    {"Sigma", 0x3A3, F::MainRegular, C::Ord}, {"Upsilon", 0x3A5, F::MainRegular, C::Ord},
    {"Phi", 0x3A6, F::MainRegular, C::Ord}, {"Psi", 0x3A8, F::MainRegular, C::Ord},
    {"Omega", 0x3A9, F::MainRegular, C::Ord},
    // Binary operators
    {"pm", 0xB1, F::MainRegular, C::Bin}, {"mp", 0x2213, F::MainRegular, C::Bin},
    {"times", 0xD7, F::MainRegular, C::Bin}, {"div", 0xF7, F::MainRegular, C::Bin},
    {"cdot", 0x22C5, F::MainRegular, C::Bin}, {"circ", 0x2218, F::MainRegular, C::Bin},
    {"bullet", 0x2219, F::MainRegular, C::Bin}, {"ast", 0x2217, F::MainRegular, C::Bin},
    {"star", 0x22C6, F::MainRegular, C::Bin}, {"cup", 0x222A, F::MainRegular, C::Bin},
    {"cap", 0x2229, F::MainRegular, C::Bin}, {"wedge", 0x2227, F::MainRegular, C::Bin},
    {"land", 0x2227, F::MainRegular, C::Bin}, {"vee", 0x2228, F::MainRegular, C::Bin},
    {"lor", 0x2228, F::MainRegular, C::Bin}, {"oplus", 0x2295, F::MainRegular, C::Bin},
    {"ominus", 0x2296, F::MainRegular, C::Bin}, {"otimes", 0x2297, F::MainRegular, C::Bin},
    {"odot", 0x2299, F::MainRegular, C::Bin}, {"setminus", 0x2216, F::MainRegular, C::Bin},
    {"uplus", 0x228E, F::MainRegular, C::Bin}, {"sqcup", 0x2294, F::MainRegular, C::Bin},
    {"sqcap", 0x2293, F::MainRegular, C::Bin}, {"dagger", 0x2020, F::MainRegular, C::Bin},
    {"ddagger", 0x2021, F::MainRegular, C::Bin}, {"diamond", 0x22C4, F::MainRegular, C::Bin},
    {"wr", 0x2240, F::MainRegular, C::Bin},
    // Relations
    {"leq", 0x2264, F::MainRegular, C::Rel}, {"le", 0x2264, F::MainRegular, C::Rel},
    {"geq", 0x2265, F::MainRegular, C::Rel}, {"ge", 0x2265, F::MainRegular, C::Rel},
    {"neq", '=', F::MainRegular, C::Rel, true}, {"ne", '=', F::MainRegular, C::Rel, true},
    {"leqslant", 0x2A7D, F::AmsRegular, C::Rel}, {"geqslant", 0x2A7E, F::AmsRegular, C::Rel},
    {"equiv", 0x2261, F::MainRegular, C::Rel}, {"approx", 0x2248, F::MainRegular, C::Rel},
    {"sim", 0x223C, F::MainRegular, C::Rel}, {"simeq", 0x2243, F::MainRegular, C::Rel},
    {"cong", 0x2245, F::MainRegular, C::Rel}, {"propto", 0x221D, F::MainRegular, C::Rel},
    {"in", 0x2208, F::MainRegular, C::Rel}, {"notin", 0x2208, F::MainRegular, C::Rel, true},
    {"ni", 0x220B, F::MainRegular, C::Rel}, {"subset", 0x2282, F::MainRegular, C::Rel},
    {"supset", 0x2283, F::MainRegular, C::Rel}, {"subseteq", 0x2286, F::MainRegular, C::Rel},
    {"supseteq", 0x2287, F::MainRegular, C::Rel}, {"ll", 0x226A, F::MainRegular, C::Rel},
    {"gg", 0x226B, F::MainRegular, C::Rel}, {"perp", 0x22A5, F::MainRegular, C::Rel},
    {"mid", 0x2223, F::MainRegular, C::Rel}, {"parallel", 0x2225, F::MainRegular, C::Rel},
    {"prec", 0x227A, F::MainRegular, C::Rel}, {"succ", 0x227B, F::MainRegular, C::Rel},
    {"preceq", 0x2AAF, F::MainRegular, C::Rel}, {"succeq", 0x2AB0, F::MainRegular, C::Rel},
    {"vdash", 0x22A2, F::MainRegular, C::Rel}, {"dashv", 0x22A3, F::MainRegular, C::Rel},
    {"models", 0x22A8, F::MainRegular, C::Rel}, {"doteq", 0x2250, F::MainRegular, C::Rel},
    {"asymp", 0x224D, F::MainRegular, C::Rel}, {"bowtie", 0x22C8, F::MainRegular, C::Rel},
    // Arrows
    {"to", 0x2192, F::MainRegular, C::Rel}, {"rightarrow", 0x2192, F::MainRegular, C::Rel},
    {"gets", 0x2190, F::MainRegular, C::Rel}, {"leftarrow", 0x2190, F::MainRegular, C::Rel},
    {"leftrightarrow", 0x2194, F::MainRegular, C::Rel}, {"Rightarrow", 0x21D2, F::MainRegular, C::Rel},
    {"Leftarrow", 0x21D0, F::MainRegular, C::Rel}, {"Leftrightarrow", 0x21D4, F::MainRegular, C::Rel},
    {"iff", 0x27FA, F::MainRegular, C::Rel}, {"implies", 0x27F9, F::MainRegular, C::Rel},
    {"impliedby", 0x27F8, F::MainRegular, C::Rel}, {"mapsto", 0x21A6, F::MainRegular, C::Rel},
    {"longrightarrow", 0x27F6, F::MainRegular, C::Rel}, {"longleftarrow", 0x27F5, F::MainRegular, C::Rel},
    {"longleftrightarrow", 0x27F7, F::MainRegular, C::Rel},
    {"Longrightarrow", 0x27F9, F::MainRegular, C::Rel}, {"Longleftarrow", 0x27F8, F::MainRegular, C::Rel},
    {"Longleftrightarrow", 0x27FA, F::MainRegular, C::Rel}, {"longmapsto", 0x27FC, F::MainRegular, C::Rel},
    {"uparrow", 0x2191, F::MainRegular, C::Rel}, {"downarrow", 0x2193, F::MainRegular, C::Rel},
    {"updownarrow", 0x2195, F::MainRegular, C::Rel}, {"Uparrow", 0x21D1, F::MainRegular, C::Rel},
    {"Downarrow", 0x21D3, F::MainRegular, C::Rel}, {"nearrow", 0x2197, F::MainRegular, C::Rel},
    {"searrow", 0x2198, F::MainRegular, C::Rel}, {"swarrow", 0x2199, F::MainRegular, C::Rel},
    {"nwarrow", 0x2196, F::MainRegular, C::Rel}, {"hookrightarrow", 0x21AA, F::MainRegular, C::Rel},
    {"hookleftarrow", 0x21A9, F::MainRegular, C::Rel},
    {"rightleftharpoons", 0x21CC, F::MainRegular, C::Rel},
    // Ordinary symbols
    {"infty", 0x221E, F::MainRegular, C::Ord}, {"partial", 0x2202, F::MainRegular, C::Ord},
    {"nabla", 0x2207, F::MainRegular, C::Ord}, {"forall", 0x2200, F::MainRegular, C::Ord},
    {"exists", 0x2203, F::MainRegular, C::Ord}, {"nexists", 0x2204, F::AmsRegular, C::Ord},
    {"neg", 0xAC, F::MainRegular, C::Ord}, {"lnot", 0xAC, F::MainRegular, C::Ord},
    {"emptyset", 0x2205, F::MainRegular, C::Ord}, {"varnothing", 0x2205, F::AmsRegular, C::Ord},
    {"ell", 0x2113, F::MainRegular, C::Ord}, {"hbar", 0x210F, F::MainRegular, C::Ord},
    {"Re", 0x211C, F::MainRegular, C::Ord}, {"Im", 0x2111, F::MainRegular, C::Ord},
    {"aleph", 0x2135, F::MainRegular, C::Ord}, {"wp", 0x2118, F::MainRegular, C::Ord},
    {"prime", 0x2032, F::MainRegular, C::Ord}, {"angle", 0x2220, F::MainRegular, C::Ord},
    {"triangle", 0x25B3, F::MainRegular, C::Ord}, {"top", 0x22A4, F::MainRegular, C::Ord},
    {"bot", 0x22A5, F::MainRegular, C::Ord}, {"therefore", 0x2234, F::AmsRegular, C::Rel},
    {"because", 0x2235, F::AmsRegular, C::Rel}, {"checkmark", 0x2713, F::AmsRegular, C::Ord},
    {"sharp", 0x266F, F::MainRegular, C::Ord}, {"flat", 0x266D, F::MainRegular, C::Ord},
    {"natural", 0x266E, F::MainRegular, C::Ord}, {"clubsuit", 0x2663, F::MainRegular, C::Ord},
    {"diamondsuit", 0x2662, F::MainRegular, C::Ord}, {"heartsuit", 0x2661, F::MainRegular, C::Ord},
    {"spadesuit", 0x2660, F::MainRegular, C::Ord}, {"imath", 0x131, F::MainItalic, C::Ord},
    {"jmath", 0x237, F::MainItalic, C::Ord}, {"degree", 0xB0, F::MainRegular, C::Ord},
    {"ldots", 0x2026, F::MainRegular, C::Inner}, {"dots", 0x2026, F::MainRegular, C::Inner},
    {"cdots", 0x22EF, F::MainRegular, C::Inner}, {"vdots", 0x22EE, F::MainRegular, C::Ord},
    {"ddots", 0x22F1, F::MainRegular, C::Inner}, {"colon", ':', F::MainRegular, C::Punct},
    {"vert", 0x2223, F::MainRegular, C::Ord}, {"Vert", 0x2225, F::MainRegular, C::Ord},
    {"lvert", 0x2223, F::MainRegular, C::Open}, {"rvert", 0x2223, F::MainRegular, C::Close},
    {"lVert", 0x2225, F::MainRegular, C::Open}, {"rVert", 0x2225, F::MainRegular, C::Close},
    {"langle", 0x27E8, F::MainRegular, C::Open}, {"rangle", 0x27E9, F::MainRegular, C::Close},
    {"lfloor", 0x230A, F::MainRegular, C::Open}, {"rfloor", 0x230B, F::MainRegular, C::Close},
    {"lceil", 0x2308, F::MainRegular, C::Open}, {"rceil", 0x2309, F::MainRegular, C::Close},
    {"lbrace", '{', F::MainRegular, C::Open}, {"rbrace", '}', F::MainRegular, C::Close},
    {"lbrack", '[', F::MainRegular, C::Open}, {"rbrack", ']', F::MainRegular, C::Close},
    {"backslash", '\\', F::MainRegular, C::Ord},
    // Escaped characters
    {"{", '{', F::MainRegular, C::Open}, {"}", '}', F::MainRegular, C::Close},
    {"|", 0x2225, F::MainRegular, C::Ord}, {"$", '$', F::MainRegular, C::Ord},
    {"%", '%', F::MainRegular, C::Ord}, {"&", '&', F::MainRegular, C::Ord},
    {"_", '_', F::MainRegular, C::Ord}, {"#", '#', F::MainRegular, C::Ord},
};

// Characters typed as themselves. Letters and digits are not here: their font follows the
// font command around them.
const SymbolInfo kCharacters[] = {
    {"", '+', F::MainRegular, C::Bin}, {"", '-', F::MainRegular, C::Bin},
    {"", '*', F::MainRegular, C::Bin}, {"", '=', F::MainRegular, C::Rel},
    {"", '<', F::MainRegular, C::Rel}, {"", '>', F::MainRegular, C::Rel},
    {"", ':', F::MainRegular, C::Rel}, {"", ',', F::MainRegular, C::Punct},
    {"", ';', F::MainRegular, C::Punct}, {"", '(', F::MainRegular, C::Open},
    {"", '[', F::MainRegular, C::Open}, {"", ')', F::MainRegular, C::Close},
    {"", ']', F::MainRegular, C::Close}, {"", '!', F::MainRegular, C::Close},
    {"", '?', F::MainRegular, C::Close}, {"", '.', F::MainRegular, C::Ord},
    {"", '/', F::MainRegular, C::Ord}, {"", '|', F::MainRegular, C::Ord},
    {"", '@', F::MainRegular, C::Ord}, {"", '"', F::MainRegular, C::Ord},
    {"", 0xB1, F::MainRegular, C::Bin}, {"", 0xD7, F::MainRegular, C::Bin},
    {"", 0xF7, F::MainRegular, C::Bin}, {"", 0x2212, F::MainRegular, C::Bin},
    {"", 0x22C5, F::MainRegular, C::Bin}, {"", 0xB7, F::MainRegular, C::Bin},
    {"", 0x2264, F::MainRegular, C::Rel}, {"", 0x2265, F::MainRegular, C::Rel},
    {"", 0x2260, F::MainRegular, C::Rel}, {"", 0x2248, F::MainRegular, C::Rel},
    {"", 0x2261, F::MainRegular, C::Rel}, {"", 0x2208, F::MainRegular, C::Rel},
    {"", 0x2192, F::MainRegular, C::Rel}, {"", 0x2190, F::MainRegular, C::Rel},
    {"", 0x21D2, F::MainRegular, C::Rel}, {"", 0x21D4, F::MainRegular, C::Rel},
    {"", 0x221E, F::MainRegular, C::Ord}, {"", 0x2202, F::MainRegular, C::Ord},
};

// Operators that are drawn as one large symbol. The flag is true for the sum-like signs and for
// intop, and false for the other integral signs. Since int and intop share the code point 0x222B,
// the flag is what separates them, and the code point alone does not identify a row. A new
// operator needs a glyph in both fonts that Layout::BigOp chooses from, Size2 for display style
// and Size1 for the others.
const BigOpInfo kBigOps[] = {
    {"sum", 0x2211, true},      {"prod", 0x220F, true},       {"coprod", 0x2210, true},
    {"bigcup", 0x22C3, true},   {"bigcap", 0x22C2, true},     {"bigvee", 0x22C1, true},
    {"bigwedge", 0x22C0, true}, {"bigoplus", 0x2A01, true},   {"bigotimes", 0x2A02, true},
    {"bigodot", 0x2A00, true},  {"biguplus", 0x2A04, true},   {"bigsqcup", 0x2A06, true},
    {"int", 0x222B, false},     {"iint", 0x222C, false},      {"iiint", 0x222D, false},
    {"oint", 0x222E, false},    {"intop", 0x222B, true},      {"smallint", 0x222B, false},
};

// Operators written as words. The first string is the command and the second is the text shown,
// and they differ where the words need a space or an alias is wanted: liminf shows "lim inf",
// argmax shows "arg max", and bmod shows the same "mod" as mod. The flag is true for the rows from
// lim to argmin and false from sin onwards. Lookups use the first string, so changing the shown
// text does not affect which commands are recognised.
const NamedOpInfo kNamedOps[] = {
    {"lim", "lim", true},         {"liminf", "lim inf", true}, {"limsup", "lim sup", true},
    {"max", "max", true},         {"min", "min", true},        {"sup", "sup", true},
    {"inf", "inf", true},         {"det", "det", true},        {"gcd", "gcd", true},
    {"Pr", "Pr", true},           {"argmax", "arg max", true}, {"argmin", "arg min", true},
    {"sin", "sin", false},        {"cos", "cos", false},       {"tan", "tan", false},
    {"cot", "cot", false},        {"sec", "sec", false},       {"csc", "csc", false},
    {"arcsin", "arcsin", false},  {"arccos", "arccos", false}, {"arctan", "arctan", false},
    {"sinh", "sinh", false},      {"cosh", "cosh", false},     {"tanh", "tanh", false},
    {"coth", "coth", false},      {"log", "log", false},       {"ln", "ln", false},
    {"lg", "lg", false},          {"exp", "exp", false},       {"ker", "ker", false},
    {"dim", "dim", false},        {"deg", "deg", false},       {"hom", "hom", false},
    {"arg", "arg", false},        {"mod", "mod", false},       {"bmod", "mod", false},
};

// Accent commands and the code point of each mark. The flag is set only for widehat and widetilde,
// which share their code points with hat and tilde; code that has just the code point therefore
// cannot tell the wide form from the narrow one and has to keep the flag with it.
const AccentInfo kAccents[] = {
    {"hat", 0x2C6, false},       {"widehat", 0x2C6, true}, {"tilde", 0x2DC, false},
    {"widetilde", 0x2DC, true},  {"bar", 0x2C9, false},    {"vec", 0x20D7, false},
    {"dot", 0x2D9, false},       {"ddot", 0xA8, false},    {"check", 0x2C7, false},
    {"breve", 0x2D8, false},     {"acute", 0x2CA, false},  {"grave", 0x2CB, false},
    {"mathring", 0x2DA, false},
};

// One row of the delimiter table. The field has to be called name, because FindByName compares
// that member. The view points at a string literal, which lives as long as the program, so a row
// owns nothing and needs no cleanup.
struct DelimName {
  std::string_view name;
  char32_t codepoint;
};
// Commands accepted as delimiters, a narrower set than kSymbols: rightarrow is a symbol but is
// refused here. Several names lead to one code point, so vert, lvert and rvert all give 0x2223,
// and "{" and lbrace both give the brace. The opening or closing role is not stored, unlike in
// kSymbols, where lvert is Open and rvert is Close. A symbol added to kSymbols does not become a
// delimiter until it has a row here too.
const DelimName kDelimCommands[] = {
    {"langle", 0x27E8}, {"rangle", 0x27E9}, {"lfloor", 0x230A}, {"rfloor", 0x230B},
    {"lceil", 0x2308},  {"rceil", 0x2309},  {"lbrace", '{'},    {"rbrace", '}'},
    {"lbrack", '['},    {"rbrack", ']'},    {"{", '{'},         {"}", '}'},
    {"vert", 0x2223},   {"lvert", 0x2223},  {"rvert", 0x2223},  {"|", 0x2225},
    {"Vert", 0x2225},   {"lVert", 0x2225},  {"rVert", 0x2225},  {"backslash", '\\'},
    {"uparrow", 0x2191}, {"downarrow", 0x2193},
};
// clang-format on

template <typename T, std::size_t N>
const T* FindByName(const T (&table)[N], std::string_view name) {
  // A linear scan that compares whole names and respects case, so "pi" and "Pi" find different
  // rows. The tables need no sorting, but if a name appeared twice the earlier row would win.
  // Taking the array by reference lets the compiler supply its length, and the template fits any
  // row type with a name member.
  const auto it =
      std::find_if(std::begin(table), std::end(table), [&](const T& e) { return e.name == name; });
  // A hit points straight into the constant table, so the result stays valid for the whole run and
  // must not be freed.
  return it == std::end(table) ? nullptr : it;
}

}  // namespace

// Takes the name without its backslash, as Parser::ReadCommandName returns it; an escaped
// character such as \% is looked up as "%". Big operators, named operators and accents are in
// other tables, so sum, sin and hat give null here.
const SymbolInfo* FindSymbolCommand(std::string_view name) { return FindByName(kSymbols, name); }
// Gives the command symbols for walking through as a whole. The count comes from std::size, so it
// follows the table when rows are added. Characters from kCharacters are not part of it.
SymbolTable SymbolCommands() { return {kSymbols, std::size(kSymbols)}; }

// Searches only the characters that can be typed directly, not the command symbols. A typed U+2208
// is found and becomes a relation, but a typed Greek alpha gives null even though \alpha exists,
// and Parser::CharacterNode then picks its font by range. The code point to pass is the typed one:
// a hyphen is listed as '-', and the switch to the real minus sign 0x2212 happens afterwards in
// the parser.
const SymbolInfo* FindSymbolByCodepoint(char32_t codepoint) {
  const auto it = std::find_if(std::begin(kCharacters), std::end(kCharacters),
                               [&](const SymbolInfo& e) { return e.codepoint == codepoint; });
  // Null is an ordinary answer here, not an error: CharacterNode falls back to an ordinary atom
  // for characters without a row.
  return it == std::end(kCharacters) ? nullptr : it;
}

// Null for names that are not drawn as a large symbol, including lim and max, which are words and
// belong to kNamedOps.
const BigOpInfo* FindBigOp(std::string_view name) { return FindByName(kBigOps, name); }
// Matches the command and not the displayed text, so "limsup" is found and "lim sup" is not.
const NamedOpInfo* FindNamedOp(std::string_view name) { return FindByName(kNamedOps, name); }
// The row carries the wide flag together with the code point, and a caller needs both to tell hat
// from widehat.
const AccentInfo* FindAccent(std::string_view name) { return FindByName(kAccents, name); }

// Resolves a delimiter to the code point to draw. isCommand says whether name followed a
// backslash, which matters because the same character can mean two things: "|" as a command is the
// double bar 0x2225, and typed plainly it is the single bar 0x2223. On false, codepoint is left as
// the caller had it, so the return value has to be checked before it is used.
bool FindDelimiter(std::string_view name, bool isCommand, char32_t& codepoint) {
  if (isCommand) {
    const DelimName* d = FindByName(kDelimCommands, name);
    if (d == nullptr) return false;
    codepoint = d->codepoint;
    return true;
  }
  // A dot is TeX's empty delimiter, as in "\left. x \right|". It succeeds with code point 0, so a
  // caller must take 0 as "draw nothing" and not as a failure.
  if (name == ".") {
    codepoint = 0;
    return true;
  }
  // The length test comes first, so name[0] is not read from an empty name and a character of
  // several bytes is refused. Plain braces are missing from the set because they open and close
  // groups in TeX; a visible brace has to come as the command \{ or \}.
  if (name.size() != 1 || std::string_view("()[]|/<>").find(name[0]) == std::string_view::npos) return false;
  // Typed bars and angle signs are mapped to the code points that vert, langle and rangle have in
  // the command table, so "\left<" and "\left\langle" ask for the same shape. Parentheses,
  // brackets and the slash keep their own ASCII value.
  codepoint = name[0] == '|' ? 0x2223 : name[0] == '<' ? 0x27E8 : name[0] == '>' ? 0x27E9 : char32_t(name[0]);
  return true;
}

}  // namespace ks::math
