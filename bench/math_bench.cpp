// M1: typesetting 1,000 generated formulas of the kind models write (fractions, scripts,
// sums with limits, roots, growing delimiters, matrices, text and accents, nested up to
// three deep), each in display and text style by turns. Prints the median time per formula.
//
// Options: --formulas=1000 --rounds=5 (every formula is timed once per round; the median is
// over all the timings).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "math/math_box.h"

namespace {

// A fixed-seed generator, so every run times the same formulas.
class Random {
 public:
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  std::size_t Below(std::size_t n) { return Next() % n; }

 private:
  std::uint32_t state_ = 12345;
};

const char* const kAtoms[] = {"x", "y",    "n", "2", "\\alpha", "\\theta",
                              "k", "\\pi", "e", "i", "\\infty", "a_0"};
const char* const kBins[] = {"+", "-", "\\cdot", "\\times", "=", "\\le", "\\to", ","};

std::string Formula(Random& r, int depth) {
  if (depth >= 3) return kAtoms[r.Below(std::size(kAtoms))];
  const std::string a = Formula(r, depth + 1);
  const std::string b = Formula(r, depth + 1);
  switch (r.Below(12)) {
    case 0: return "\\frac{" + a + "}{" + b + "}";
    case 1: return a + "^{" + b + "}";
    case 2: return a + "_{" + b + "}^{2}";
    case 3: return "\\sum_{i=1}^{n} " + a;
    case 4: return "\\sqrt{" + a + "}";
    case 5: return "\\left( " + a + " \\right)";
    case 6: return "\\begin{pmatrix} " + a + " & " + b + " \\\\ " + b + " & " + a + " \\end{pmatrix}";
    case 7: return "\\int_0^1 " + a + "\\,dx";
    case 8: return "\\hat{" + a + "} " + kBins[r.Below(std::size(kBins))] + " \\text{if } " + b;
    case 9: return "\\lim_{x \\to 0} \\sin " + a;
    case 10: return "\\mathbb{R}^{" + a + "} \\mapsto \\mathbf{v}";
    default: return a + " " + kBins[r.Below(std::size(kBins))] + " " + b;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int formulas = 1000;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--formulas=", 11) == 0) formulas = std::atoi(argv[i] + 11);
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::atoi(argv[i] + 9);
  }
  Random random;
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (int i = 0; i < formulas; ++i) {
    texts.push_back(Formula(random, 0));
    bytes += texts.back().size();
  }
  std::vector<double> timings;
  std::size_t boxes = 0;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      const ks::MathLayout layout = ks::ParseMath(texts[i], i % 2 == 0);
      const auto end = std::chrono::steady_clock::now();
      timings.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      boxes += layout.box.children.size();
    }
  }
  const double median = ks::bench::Median(timings);
  std::fprintf(
      stderr, "M1: %d formulas (%.0f bytes on average), %d rounds: median %.4f ms, p99 %.4f ms per formula\n",
      formulas, formulas > 0 ? static_cast<double>(bytes) / formulas : 0.0, rounds, median,
      ks::bench::Percentile(timings, 0.99));
  // In microseconds: the figures are printed with three decimals.
  ks::bench::PrintFigure("m1_median_us", median * 1000);
  ks::bench::PrintFigure("m1_p99_us", ks::bench::Percentile(timings, 0.99) * 1000);
  return boxes > 0 || formulas == 0 ? 0 : 1;
}
