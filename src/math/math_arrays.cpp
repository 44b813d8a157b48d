/*
 * Typesets the cells of a matrix-like environment and sets them on a grid centred on the math
 * axis. The first pass lays out the cells and records the widest of each column and the tallest
 * and deepest of each row. Only then are the column positions and total height known, and a second
 * pass moves the boxes into place.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include "math/math_layout_kit.h"

namespace ks::math {

MathBox Layout::Array(const Node& n, int style) {
  const double size = StyleSize(style);
  const int cellStyle = n.env == Node::Env::Aligned || n.env == Node::Env::Gathered ? kDisplay : kText;
  // A higher style number means smaller type, and the low bit marks a cramped style. The cells are
  // thus never set larger than their surroundings: in style 5, text cells get max(2, 4) | 1 = 5.
  const int cs = std::max(cellStyle, style & ~1) | (style & 1);
  std::size_t columns = 0;
  for (const auto& row : n.rows) columns = std::max(columns, row.size());
  std::vector<std::vector<MathBox>> cells(n.rows.size());
  std::vector<double> colWidth(columns, 0.0);
  std::vector<double> rowHeight(n.rows.size(), 0.0);
  std::vector<double> rowDepth(n.rows.size(), 0.0);
  // Rows are at least a strut tall, as TeX's arrays are (0.7 and 0.3 of a 1.2 em line).
  const double strutHeight = 0.84 * size;
  const double strutDepth = 0.36 * size;
  for (std::size_t r = 0; r < n.rows.size(); ++r) {
    rowHeight[r] = strutHeight;
    rowDepth[r] = strutDepth;
    for (std::size_t c = 0; c < n.rows[r].size(); ++c) {
      MathBox cell;
      if (n.env == Node::Env::Aligned && c % 2 == 1) {
        // The right-hand side starts after an empty atom, so "&= b" spaces its relation.
        NodeList withEmpty;
        Node empty;
        empty.kind = Node::Kind::Group;
        withEmpty.push_back(empty);
        for (const Node& x : n.rows[r][c]) withEmpty.push_back(x);
        cell = List(withEmpty, cs);
      } else {
        cell = List(n.rows[r][c], cs);
      }
      colWidth[c] = std::max(colWidth[c], cell.width);
      rowHeight[r] = std::max(rowHeight[r], cell.height);
      rowDepth[r] = std::max(rowDepth[r], cell.depth);
      cells[r].push_back(std::move(cell));
    }
  }
  std::vector<double> colX(columns, 0.0);
  double x = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    if (c > 0) {
      double gap = 1.0;
      // Aligned columns come in pairs: the two sides of a relation touch, and 1 em parts one pair
      // from the next.
      if (n.env == Node::Env::Aligned) gap = c % 2 == 1 ? 0.0 : 1.0;
      x += gap * size;
    }
    colX[c] = x;
    x += colWidth[c];
  }
  const double width = x;
  const double jot = n.env == Node::Env::Aligned || n.env == Node::Env::Gathered ? 0.3 * size : 0.0;
  double total = 0;
  for (std::size_t r = 0; r < n.rows.size(); ++r) {
    total += rowHeight[r] + rowDepth[r];
    // Gap r lies below row r, and the last row has none. The second pass must add the same gaps,
    // or the rows would drift off centre.
    if (r + 1 < n.rows.size()) total += jot + (r < n.rowGaps.size() ? n.rowGaps[r] * size : 0);
  }
  MathBox box;
  // With size 1, an axis height of 0.25 and a total of 2.4, y runs from -1.45 down to 0.95.
  double y = -(P().axisHeight * size + total / 2);  // top edge, centred on the axis
  for (std::size_t r = 0; r < n.rows.size(); ++r) {
    y += rowHeight[r];
    for (std::size_t c = 0; c < cells[r].size(); ++c) {
      const double slack = colWidth[c] - cells[r][c].width;
      double offset = slack / 2;  // matrices and gathered lines are centred
      if (n.env == Node::Env::Cases) offset = 0;
      // Even columns are pushed right and odd ones left, so both sides meet at the relation.
      if (n.env == Node::Env::Aligned) offset = c % 2 == 0 ? slack : 0;
      Place(box, std::move(cells[r][c]), colX[c] + offset, y);
    }
    y += rowDepth[r];
    if (r + 1 < n.rows.size()) y += jot + (r < n.rowGaps.size() ? n.rowGaps[r] * size : 0);
  }
  // Rows keep their struts even when a cell is smaller.
  box.height = std::max(box.height, P().axisHeight * size + total / 2);
  box.depth = std::max(box.depth, total / 2 - P().axisHeight * size);
  box.width = std::max(box.width, width);
  if (n.env == Node::Env::Cases) {
    MathBox cases;
    // The larger reach above or below the axis, doubled, gives a brace that covers the rows while
    // staying centred on the axis.
    const double delta = std::max(box.height - P().axisHeight * size, box.depth + P().axisHeight * size);
    MathBox brace = Delimiter(
        '{', std::max(2 * delta * P().delimiterFactor, 2 * delta - P().delimiterShortfall * size), size);
    const double bw = brace.width;
    Place(cases, std::move(brace), 0, 0);
    Place(cases, std::move(box), bw + 1.0 / 6 * size, 0);
    return cases;
  }
  return box;
}

}  // namespace ks::math
