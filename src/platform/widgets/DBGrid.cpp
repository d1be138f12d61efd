/*
 * Shows the rows of a data link in a table view and keeps the current row the same on both sides.
 * A move by the user reaches the link through currentChanged; a move or reload of the link comes
 * back through the listener calls and syncCurrentFromLink, with FSyncing stopping the echo.
 * Painting goes from the delegate to paintCell, which lets OnGetCellParams adjust each cell.
 * Column widths come from the column or, when it has none, from the font and the field's display
 * width.
 */
#include "platform/widgets/DBGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include "platform/ui/EventDispatch.h"
#include "platform/ui/QtText.h"
#include "platform/widgets/DesignFonts.h"
#include "platform/widgets/GridModel.h"
#include "platform/widgets/GridTitleHeader.h"
#include "platform/widgets/SystemColors.h"

// Paints each cell through the grid, which asks the link and OnGetCellParams.
class TCellDelegate : public QStyledItemDelegate {
public:
    // The grid is the parent because a view does not take ownership of its item delegate.
    explicit TCellDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        FGrid->paintCell(painter, option.rect, index);
    }

private:
    TDBGrid* FGrid;
};

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), FModel(new TGridModel(this)), FHeader(new TGridTitleHeader(FColumns, this)) {
    FModel->SetColumns(&FColumns);
    setHorizontalHeader(FHeader);
    setModel(FModel);
    setItemDelegate(new TCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setTabKeyNavigation(false);
    // Not a tab stop, but a click still moves the current cell and gives the focus.
    setFocusPolicy(Qt::ClickFocus);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, SysColor(COLOR_WINDOW));
    pal.setColor(QPalette::Text, SysColor(COLOR_WINDOWTEXT));
    setPalette(pal);
    FHeader->setFont(DesignFont(QStringLiteral("Arial"), 11));
    connect(FHeader, &QHeaderView::sectionClicked, this, [this](int section) { ClickTitle(section); });
    // A width the user gives a column is kept.
    connect(FHeader, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // setColumnWidth raises this signal too. Without FApplyingWidths a computed default would
        // be stored as the user's width and no longer follow the field or the title.
        if (!FApplyingWidths && section >= 0 && section < ColumnCount()) Column(section).Width = size;
    });
}

TDBGrid::~TDBGrid() {
    // The link can outlive the grid and must not go on calling it.
    if (FLink) FLink->SetListener(nullptr);
}

void TDBGrid::SetDataLink(IGridDataLink* link) {
    if (FLink == link) return;
    // The old link is released first, so that only the current one reports to this grid.
    if (FLink) FLink->SetListener(nullptr);
    FLink = link;
    if (FLink) FLink->SetListener(this);
    FModel->SetDataLink(link);
    // Default widths depend on the link's field widths, so they are worked out again for the new
    // link.
    applyColumnWidths();
    syncCurrentFromLink();
}

void TDBGrid::SetColumns(std::vector<TGridColumn> columns) {
    // A column whose title font was left at the default takes the header's font, before
    // DefaultColumnWidth measures its title with it.
    for (TGridColumn& column : columns)
        if (column.TitleFont == QFont()) column.TitleFont = FHeader->font();
    FColumns = std::move(columns);
    FModel->Reload();
    applyColumnWidths();
    TitlesChanged();
    syncCurrentFromLink();
}

void TDBGrid::TitlesChanged() {
    applyColumnWidths();
    FHeader->TitlesChanged();
    updateGeometries();
}

int TDBGrid::DefaultColumnWidth(const TGridColumn& column) const {
    // Without a link a field counts as 10 characters; with one, the display width is held between
    // 1 and 64. At 7 pixels a digit, 10 characters need 74 pixels with the margin, and a title 90
    // pixels wide raises the column to 94.
    const int chars = FLink ? std::max(FLink->FieldDisplayWidth(column.FieldName), 1) : 10;
    const int dataWidth = std::min(chars, 64) * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4;
    const int titleWidth = QFontMetrics(column.TitleFont).horizontalAdvance(toQString(column.Title)) + 4;
    return std::max(dataWidth, titleWidth);
}

void TDBGrid::applyColumnWidths() {
    FApplyingWidths = true;
    for (int i = 0; i < ColumnCount(); ++i) {
        const TGridColumn& column = Column(i);
        // A width of zero or less means that none was set.
        setColumnWidth(i, column.Width > 0 ? column.Width : DefaultColumnWidth(column));
    }
    FApplyingWidths = false;
}

int TDBGrid::CurrentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

int TDBGrid::CurrentColumn() const {
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void TDBGrid::SetCurrentColumn(int column) {
    if (column < 0 || column >= ColumnCount() || CurrentRow() < 0) return;
    // NoUpdate moves the current cell without selecting anything.
    selectionModel()->setCurrentIndex(FModel->index(CurrentRow(), column), QItemSelectionModel::NoUpdate);
}

void TDBGrid::ClickTitle(int column) {
    if (column < 0 || column >= ColumnCount()) return;
    // A title click is ignored while there is no open data or no handler.
    if (!FLink || !FLink->Active() || !OnTitleBtnClick) return;
    OnTitleBtnClick(this, column, Column(column).FieldName);
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Only a row change that did not come from the link is passed on; moving between columns
    // leaves the link alone.
    if (!FSyncing && FLink && current.isValid() && current.row() != FLink->CurrentRow())
        FLink->SetCurrentRow(current.row());
    // The current cell is painted differently: repaint both cells.
    if (previous.isValid()) viewport()->update(visualRect(previous));
    if (current.isValid()) viewport()->update(visualRect(current));
}

void TDBGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The base call paints the cells, each announcing its row through PaintRow, so the link is
    // told of the end only after the last one.
    if (FLink) FLink->EndPaint();
}

void TDBGrid::LinkDataReloaded() {
    // Taken before the reload, which may lose the current index; with no current cell the first
    // column is used.
    const int column = std::max(CurrentColumn(), 0);
    FModel->Reload();
    // While the flag is set, currentChanged does not send the link's own row back to it.
    FSyncing = true;
    if (FLink && FLink->Active() && FLink->CurrentRow() >= 0 && column < ColumnCount())
        selectionModel()->setCurrentIndex(FModel->index(FLink->CurrentRow(), column),
                                          QItemSelectionModel::NoUpdate);
    FSyncing = false;
    // Usually finds the cell already current and then only scrolls it into view.
    syncCurrentFromLink();
    viewport()->update();
}

void TDBGrid::LinkCurrentMoved() {
    syncCurrentFromLink();
}

void TDBGrid::syncCurrentFromLink() {
    if (!FLink || !FLink->Active() || ColumnCount() == 0) return;
    const int row = FLink->CurrentRow();
    // The link's row can be -1 or lie outside the rows the model holds; the current cell then
    // stays where it is.
    if (row < 0 || row >= FModel->rowCount()) return;
    const int column = std::max(CurrentColumn(), 0);
    const QModelIndex target = FModel->index(row, column);
    // If the link answers a user's move by reporting it back, the target is already current and
    // the exchange ends here.
    if (target != currentIndex()) {
        FSyncing = true;
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        FSyncing = false;
    }
    scrollTo(target);
}

void TDBGrid::paintCell(QPainter* painter, const QRect& rect, const QModelIndex& index) {
    const auto column = static_cast<size_t>(index.column());
    if (column >= FColumns.size()) return;
    const AnsiString& field = FColumns[column].FieldName;
    TCellFont font{this->font(), palette().color(QPalette::Text)};
    QColor background = palette().color(QPalette::Base);
    // Only the current cell is highlighted, not its whole row.
    const bool highlight = index == currentIndex();
    if (highlight) {
        background = SysColor(COLOR_HIGHLIGHT);
        font.Color = SysColor(COLOR_HIGHLIGHTTEXT);
    }
    // Comes before the handler, so that the link knows which row the handler is being asked about.
    if (FLink) FLink->PaintRow(index.row());
    // Runs after the default and highlight colours are set, so the handler has the last word. If
    // it throws, the cell is still painted with the values reached so far.
    if (OnGetCellParams) {
        try {
            OnGetCellParams(this, field, font, background, highlight);
        } catch (...) {
            // A box cannot be shown in the middle of painting: show it once painting is over.
            if (!FPaintErrorPending) {
                // One box stands for all errors until it is closed. The flag falls only after the
                // modal box returns, so repaints behind it that fail again do not queue more
                // boxes.
                FPaintErrorPending = true;
                // With the grid as context, the call is dropped if the grid is destroyed first.
                QTimer::singleShot(0, this, [this, error = std::current_exception()] {
                    HandleEventException(error);
                    FPaintErrorPending = false;
                });
            }
        }
    }
    painter->save();
    painter->fillRect(rect, background);
    painter->setFont(font.Font);
    painter->setPen(font.Color);
    // Keeps long text from running into the neighbouring cells.
    painter->setClipRect(rect);
    const QVariant alignment = FModel->data(index, Qt::TextAlignmentRole);
    const int flags = alignment.isValid() ? static_cast<int>(alignment.value<Qt::Alignment>())
                                          : static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    // The 2 pixels left free on each side are the 4 that DefaultColumnWidth adds.
    painter->drawText(rect.adjusted(2, 0, -2, 0), flags, FModel->data(index, Qt::DisplayRole).toString());
    painter->restore();
}
