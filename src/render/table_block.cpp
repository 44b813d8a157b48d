#include "render/table_block.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "render/code_font.h"

namespace ks {
namespace {

constexpr int kMaxColumnWidth = 420;

// A table view lays its rows out on a zero-delay timer after the first paint, and paints the
// whole table a second time once it has. A streamed table changes every few frames, so it
// lays them out at once instead and is painted once per change.
class BlockTable : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  void LayOutRowsNow() { executeDelayedItemsLayout(); }
};

Qt::Alignment ItemAlignment(MdBlock::Align align) {
  switch (align) {
    case MdBlock::Align::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case MdBlock::Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case MdBlock::Align::Left:
    case MdBlock::Align::Default: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

TableBlock::TableBlock(QWidget* parent) : MdBlockWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 2);
  table_ = new BlockTable(this);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setWordWrap(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->verticalHeader()->hide();
  table_->setFont(CodeFont());
  layout->addWidget(table_);
}

void TableBlock::Reset(const MdBlock& block) {
  if (block.rows.empty()) return;
  Rebuild(block.rows);
  aligns_ = block.aligns;
  AlignColumns();
  FitColumnsAndHeight();
}

// A streamed table, whose last row is still being written and below which new rows appear,
// keeps the cells it has.
void TableBlock::AppendTail(const MdBlock& block, const BlockGrowth& growth) {
  if (growth.kind != BlockGrowth::Kind::Append || block.rows.empty()) return;
  table_->setRowCount(static_cast<int>(block.rows.size()) - 1);
  SetRowTexts(block.rows, growth.fromRow);
  AlignColumns();
  FitColumnsAndHeight();
}

void TableBlock::Rebuild(const std::vector<std::vector<std::string>>& rows) {
  const auto& header = rows.front();
  table_->clear();
  table_->setColumnCount(static_cast<int>(header.size()));
  table_->setRowCount(static_cast<int>(rows.size()) - 1);
  QStringList labels;
  for (const auto& cell : header) labels << QString::fromStdString(cell);
  table_->setHorizontalHeaderLabels(labels);
  SetRowTexts(rows, 1);
}

// Fills the body rows from `rows[first]` on (`rows[0]` is the header). Short rows leave
// their last cells empty; cells beyond the header are not shown.
void TableBlock::SetRowTexts(const std::vector<std::vector<std::string>>& rows, size_t first) {
  const int columns = table_->columnCount();
  for (size_t j = std::max<size_t>(first, 1); j < rows.size(); ++j) {
    const auto& row = rows[j];
    const int r = static_cast<int>(j) - 1;
    for (int k = 0; k < columns; ++k) {
      const QString text = static_cast<size_t>(k) < row.size()
                               ? QString::fromStdString(row[static_cast<size_t>(k)])
                               : QString();
      if (QTableWidgetItem* item = table_->item(r, k)) {
        if (item->text() != text) item->setText(text);
      } else {
        table_->setItem(r, k, new QTableWidgetItem(text));
      }
    }
  }
}

// A column without a colon keeps the header's own centred title.
void TableBlock::AlignColumns() {
  for (int k = 0; k < table_->columnCount(); ++k) {
    const auto align =
        static_cast<size_t>(k) < aligns_.size() ? aligns_[static_cast<size_t>(k)] : MdBlock::Align::Default;
    if (QTableWidgetItem* head = table_->horizontalHeaderItem(k)) {
      head->setTextAlignment(align == MdBlock::Align::Default ? Qt::AlignCenter : ItemAlignment(align));
    }
    for (int r = 0; r < table_->rowCount(); ++r) {
      QTableWidgetItem* item = table_->item(r, k);
      if (item != nullptr && item->textAlignment() != static_cast<int>(ItemAlignment(align))) {
        item->setTextAlignment(ItemAlignment(align));
      }
    }
  }
}

void TableBlock::FitColumnsAndHeight() {
  // Sizes taken before the style sheet's paddings and borders apply would not fit once the
  // table is shown.
  table_->ensurePolished();
  table_->horizontalHeader()->ensurePolished();
  table_->resizeColumnsToContents();
  for (int k = 0; k < table_->columnCount(); ++k) {
    if (table_->columnWidth(k) > kMaxColumnWidth) table_->setColumnWidth(k, kMaxColumnWidth);
  }
  // The header's own geometry is only set once the table is laid out; its size hint is the
  // height it will get.
  QHeaderView* head = table_->horizontalHeader();
  int height = (head->isHidden() ? 0 : head->sizeHint().height()) + 2;
  for (int r = 0; r < table_->rowCount(); ++r) height += table_->rowHeight(r);
  table_->setFixedHeight(std::clamp(height, kMinTableHeight, kMaxTableHeight));
  // The frame closes round the columns instead of running on to the bubble's edge; a
  // narrower bubble still squeezes the table, which then scrolls sideways.
  int width = 2 * table_->frameWidth();
  for (int k = 0; k < table_->columnCount(); ++k) width += table_->columnWidth(k);
  if (height > kMaxTableHeight) width += table_->verticalScrollBar()->sizeHint().width();
  table_->setMaximumWidth(width);
  static_cast<BlockTable*>(table_)->LayOutRowsNow();
}

}  // namespace ks
