#pragma once

#include <string>
#include <vector>

#include "render/md_block_widget.h"

class QTableWidget;

namespace ks {

// A pipe table: the first row as column headers, columns at most 420 px wide and aligned
// as the delimiter row says, the whole table between 64 and 380 px high (it scrolls inside
// when taller) and no wider than its columns.
class TableBlock : public MdBlockWidget {
 public:
  // A taller table scrolls inside.
  static constexpr int kMinTableHeight = 64;
  static constexpr int kMaxTableHeight = 380;

  explicit TableBlock(QWidget* parent = nullptr);

  void Reset(const MdBlock& block) override;
  void AppendTail(const MdBlock& block, const BlockGrowth& growth) override;

  QTableWidget* Table() const { return table_; }

 private:
  void Rebuild(const std::vector<std::vector<std::string>>& rows);
  void AlignColumns();
  void SetRowTexts(const std::vector<std::vector<std::string>>& rows, size_t first);
  void FitColumnsAndHeight();

  QTableWidget* table_ = nullptr;
  std::vector<MdBlock::Align> aligns_;  // how the shown columns are aligned
};

}  // namespace ks
