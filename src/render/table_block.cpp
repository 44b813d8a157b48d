#include "render/table_block.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "render/code_font.h"

namespace ks {
namespace {

constexpr int kMaxColumnWidth = 420;
constexpr int kMinTableHeight = 64;
constexpr int kMaxTableHeight = 380;

}  // namespace

TableBlock::TableBlock(QWidget* parent) : MdBlockWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 2);
  table_ = new QTableWidget(this);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setWordWrap(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->verticalHeader()->hide();
  table_->setFont(CodeFont());
  layout->addWidget(table_);
}

void TableBlock::SetBlock(const MdBlock& block) {
  // While a reply streams the bubble hands every block over at every step; a table that
  // has not changed is not rebuilt.
  if (block.rows.empty() || block.rows == rows_) return;
  rows_ = block.rows;
  const auto& header = block.rows.front();
  const int columns = static_cast<int>(header.size());
  const int bodyRows = static_cast<int>(block.rows.size()) - 1;
  table_->clear();
  table_->setColumnCount(columns);
  table_->setRowCount(bodyRows);
  QStringList labels;
  for (const auto& cell : header) labels << QString::fromStdString(cell);
  table_->setHorizontalHeaderLabels(labels);
  for (int j = 1; j <= bodyRows; ++j) {
    const auto& row = block.rows[static_cast<size_t>(j)];
    // Short rows leave their last cells empty; cells beyond the header are not shown.
    for (int k = 0; k < columns; ++k) {
      const QString text = static_cast<size_t>(k) < row.size()
                               ? QString::fromStdString(row[static_cast<size_t>(k)])
                               : QString();
      table_->setItem(j - 1, k, new QTableWidgetItem(text));
    }
  }
  table_->resizeColumnsToContents();
  for (int k = 0; k < columns; ++k) {
    if (table_->columnWidth(k) > kMaxColumnWidth) table_->setColumnWidth(k, kMaxColumnWidth);
  }
  // The header's own geometry is only set once the table is laid out; its size hint is the
  // height it will get.
  QHeaderView* head = table_->horizontalHeader();
  int height = (head->isHidden() ? 0 : head->sizeHint().height()) + 2;
  for (int r = 0; r < bodyRows; ++r) height += table_->rowHeight(r);
  table_->setFixedHeight(std::clamp(height, kMinTableHeight, kMaxTableHeight));
}

}  // namespace ks
