// The item model of the data grid: it holds no rows, it answers every question about a cell by
// asking the data link for that one cell.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "platform/widgets/GridColumn.h"
#include "platform/widgets/GridDataLink.h"

class TGridModel : public QAbstractTableModel {
public:
    explicit TGridModel(QObject* parent = nullptr);

    void SetDataLink(IGridDataLink* link);
    IGridDataLink* DataLink() const { return FLink; }
    void SetColumns(const std::vector<TGridColumn>* columns);
    // Everything changed (dataset reloaded, columns replaced).
    void Reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    IGridDataLink* FLink = nullptr;
    const std::vector<TGridColumn>* FColumns = nullptr;
};
