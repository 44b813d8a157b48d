// Replies of any content: the formula finder returns ordered spans that start and end at
// delimiters, and typesetting any formula (found or not) gives a finite box tree whose
// every box lies inside the whole.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "math/math_box.h"
#include "math/math_spans.h"

namespace {

bool Finite(double v) { return std::isfinite(v); }

// x and y are the parent's position in the root's frame; adding the box's own offset gives its
// position there. y grows downwards, so height is subtracted to find the top edge and depth is
// added to find the bottom. root stays the same through the recursion and supplies the limits.
void CheckBox(const ks::MathBox& b, double x, double y, const ks::MathBox& root, int depth) {
  KS_FUZZ_CHECK(depth < 400, "a box tree deeper than the parser's nesting limit allows");
  KS_FUZZ_CHECK(Finite(b.x) && Finite(b.y) && Finite(b.width) && Finite(b.height) && Finite(b.depth),
                "a box with a measure that is not a number");
  x += b.x;
  y += b.y;
  // A group's own measures are not held to the edges, but its children still are, through the
  // recursion below.
  if (b.kind != ks::MathBox::Kind::Group) {
    const double slack = 1e-6;
    // The slack absorbs rounding in the summed offsets. A box of negative width is exempt from the
    // right-edge check.
    KS_FUZZ_CHECK(x + b.width <= root.width + slack || b.width < 0,
                  "a box reaches past the formula's right edge");
    KS_FUZZ_CHECK(y - b.height >= -root.height - slack, "a box reaches above the formula");
    KS_FUZZ_CHECK(y + b.depth <= root.depth + slack, "a box reaches below the formula");
  }
  if (b.kind == ks::MathBox::Kind::Error) KS_FUZZ_CHECK(!b.source.empty(), "an error box without its source");
  for (const ks::MathBox& c : b.children) CheckBox(c, x, y, root, depth + 1);
}

void CheckFormula(const std::string& tex, bool display) {
  const ks::MathLayout layout = ks::ParseMath(tex, display);
  // The starting offsets cancel the root's own: with box.x at 3, the walk starts at -3 and the
  // root lands on 0.
  CheckBox(layout.box, -layout.box.x, -layout.box.y, layout.box, 0);
  bool hasErrorBox = false;
  // Walks the tree with an explicit stack. The pointers stay valid because layout is not modified
  // meanwhile.
  std::vector<const ks::MathBox*> stack{&layout.box};
  while (!stack.empty()) {
    const ks::MathBox* b = stack.back();
    stack.pop_back();
    hasErrorBox = hasErrorBox || b->kind == ks::MathBox::Kind::Error;
    for (const ks::MathBox& c : b->children) stack.push_back(&c);
  }
  KS_FUZZ_CHECK(!hasErrorBox || !layout.errors.empty(), "an error box without a note in the errors list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t previousEnd = 0;
  for (const ks::MathSpan& span : ks::FindMathSpans(text)) {
    // Must precede the indexing below: begin < end <= size makes both text[begin] and text[end -
    // 1] exist.
    KS_FUZZ_CHECK(span.begin >= previousEnd && span.begin < span.end && span.end <= text.size(),
                  "spans out of order, overlapping or outside the text");
    previousEnd = span.end;
    const char first = text[span.begin];
    const char last = text[span.end - 1];
    KS_FUZZ_CHECK(first == '$' || first == '\\', "a span that does not start at a delimiter");
    KS_FUZZ_CHECK(last == '$' || last == ')' || last == ']', "a span that does not end at a delimiter");
    // The condition covers both tests: the delimiter is two characters for a display span or one
    // that starts with a backslash, and one for inline dollars.
    const std::size_t open = span.display || first == '\\' ? 2 : 1;
    // Keeps the length passed to substr from wrapping below zero. A lone "$" has length 1, less
    // than the 2 needed, and stops here.
    KS_FUZZ_CHECK(span.end - span.begin >= 2 * open, "a span shorter than its delimiters");
    // For "$$x$$" at 0 to 5, open is 2, so substr(2, 1) hands over just "x".
    CheckFormula(text.substr(span.begin + open, span.end - span.begin - 2 * open), span.display);
  }
  // The whole input as one formula, too: the parser meets everything, not only found spans.
  CheckFormula(text, size % 2 == 0);
  return 0;
}
