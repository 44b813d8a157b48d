/*
 * Builds Markdown with LaTeX formulas from fixed word tables and one seeded Rng. GenerateMathReply
 * adds paragraphs, display formulas and lists until the size is reached; Sentence supplies the
 * prose and Formula nests the expressions inside it. Both share the caller's Rng by reference, so
 * an added, removed or reordered draw changes what is generated after it.
 */
#include "math_reply_generator.h"

#include <iterator>

#include "reply_generator.h"

namespace ks::bench {
namespace {

const char* const kAtoms[] = {"x", "y",    "n", "2", "\\alpha", "\\theta",
                              "k", "\\pi", "e", "i", "\\infty", "a_0"};
const char* const kBins[] = {"+", "-", "\\cdot", "\\times", "=", "\\le", "\\to"};
const char* const kProse[] = {
    "由此可得", "注意到",         "代入上式，", "于是",     "根据定义，",
    "这说明",   "两边同时求导，", "令",         "不难验证", "其中",
};
const char* const kTails[] = {"。", "，并且", "成立。", "，从而", "；", "。"};

// Recursion ends at depth 2, so a call at depth 0 draws four atoms and one at depth 1 draws two.
// Both operands are drawn before the form is chosen; forms with one operand drop b.
std::string Formula(Rng& r, int depth) {
  if (depth >= 2) return kAtoms[r.Between(0, static_cast<int>(std::size(kAtoms)) - 1)];
  const std::string a = Formula(r, depth + 1);
  const std::string b = Formula(r, depth + 1);
  switch (r.Between(0, 9)) {
    case 0: return "\\frac{" + a + "}{" + b + "}";
    case 1: return a + "^{" + b + "}";
    case 2: return a + "_{" + b + "}";
    case 3: return "\\sum_{i=1}^{n} " + a;
    case 4: return "\\sqrt{" + a + "}";
    case 5: return "\\left( " + a + " \\right)";
    case 6: return "\\int_0^1 " + a + "\\,dx";
    case 7: return "\\hat{" + a + "}";
    default: return a + " " + kBins[r.Between(0, static_cast<int>(std::size(kBins)) - 1)] + " " + b;
  }
}

std::string Sentence(Rng& r) {
  std::string s = kProse[r.Between(0, static_cast<int>(std::size(kProse)) - 1)];
  s += " $" + Formula(r, 0) + "$ ";
  if (r.Chance(40)) s += "与 \\(" + Formula(r, 1) + "\\) ";
  if (r.Chance(10)) s += "（代码里写作 `$x$`）";
  s += kTails[r.Between(0, static_cast<int>(std::size(kTails)) - 1)];
  return s;
}

}  // namespace

std::string GenerateMathReply(std::size_t bytes, std::uint64_t seed) {
  Rng r(seed);
  std::string out;
  // Whole pieces are added, so the text can overshoot. Trimming the final newlines can also leave
  // it up to three bytes short, as after a list.
  while (out.size() < bytes) {
    const int kind = r.Between(0, 9);
    if (kind < 6) {
      const int sentences = r.Between(2, 5);
      for (int i = 0; i < sentences; ++i) out += Sentence(r);
    } else if (kind < 9) {
      out += r.Chance(50) ? "$$" + Formula(r, 0) + " = " + Formula(r, 0) + "$$"
                          : "\\[" + Formula(r, 0) + " \\le " + Formula(r, 0) + "\\]";
    } else {
      for (int i = 0; i < 3; ++i) out += "- " + Sentence(r) + "\n";
    }
    out += "\n\n";
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();  // a reply ends with its last line
  return out;
}

}  // namespace ks::bench
