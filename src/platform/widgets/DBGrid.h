// The data grid: a read-only table over a dataset reached through an IGridDataLink. It paints
// only the visible cells, asking the link for each; titles act as buttons; one current cell is
// marked, also while the grid has no focus; each cell's colours can be set by OnGetCellParams.
#pragma once

#include <QColor>
#include <QFont>
#include <QTableView>

#include <functional>
#include <vector>

#include "platform/widgets/GridColumn.h"
#include "platform/widgets/GridDataLink.h"

class TGridModel;
class TGridTitleHeader;

// The font a cell is painted with, with its colour.
struct TCellFont {
    QFont Font;
    QColor Color;
};

class TDBGrid : public QTableView, private IGridDataLink::Listener {
public:
    using TGetCellParamsEvent = std::function<void(TDBGrid* sender, const AnsiString& field, TCellFont& font,
                                                   QColor& background, bool highlight)>;
    using TTitleClickEvent = std::function<void(TDBGrid* sender, int acol, const AnsiString& field)>;

    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    void SetDataLink(IGridDataLink* link);
    IGridDataLink* DataLink() const { return FLink; }

    void SetColumns(std::vector<TGridColumn> columns);
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    TGridColumn& Column(int index) { return FColumns.at(static_cast<size_t>(index)); }
    const TGridColumn& Column(int index) const { return FColumns.at(static_cast<size_t>(index)); }
    // Repaints the titles after their colours or fonts were changed through Column(); columns
    // without a width of their own follow the new title fonts.
    void TitlesChanged();
    // The width a column gets when none is given: the field's display width or its title.
    int DefaultColumnWidth(const TGridColumn& column) const;

    // Called for every data cell about to be painted.
    TGetCellParamsEvent OnGetCellParams;
    // Called for a click on a title, only while the link's dataset is active.
    TTitleClickEvent OnTitleBtnClick;

    // The current cell (row, column); -1 when there is none.
    int CurrentRow() const;
    int CurrentColumn() const;
    void SetCurrentColumn(int column);

    TGridModel* GridModel() const { return FModel; }
    TGridTitleHeader* TitleHeader() const { return FHeader; }

    // Delivers a title click as a click of the mouse on that title would.
    void ClickTitle(int column);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TCellDelegate;

    void LinkDataReloaded() override;
    void LinkCurrentMoved() override;
    void syncCurrentFromLink();
    void applyColumnWidths();
    void paintCell(QPainter* painter, const QRect& rect, const QModelIndex& index);

    IGridDataLink* FLink = nullptr;
    std::vector<TGridColumn> FColumns;
    TGridModel* FModel;
    TGridTitleHeader* FHeader;
    bool FSyncing = false;
    bool FApplyingWidths = false;
    bool FPaintErrorPending = false;
};
