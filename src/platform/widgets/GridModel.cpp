/*
 * Answers the view's questions from a data link and a column list, both borrowed by pointer, so
 * they must stay alive while set here. Setting either one, or calling Reload(), resets the model,
 * and the view then asks for everything anew and loses its current index and selection. Without an
 * active link there are no rows, but the titles remain.
 */
#include "platform/widgets/GridModel.h"

#include "platform/ui/QtText.h"

TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TGridModel::SetDataLink(IGridDataLink* link) {
    beginResetModel();
    FLink = link;
    endResetModel();
}

void TGridModel::SetColumns(const std::vector<TGridColumn>* columns) {
    beginResetModel();
    FColumns = columns;
    endResetModel();
}

void TGridModel::Reload() {
    // No rows are kept here, so there is nothing to change between the two calls; the reset itself
    // is the message to the view.
    beginResetModel();
    endResetModel();
}

int TGridModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent has no rows.
    if (parent.isValid() || !FLink || !FLink->Active()) return 0;
    return std::max(FLink->RecordCount(), 0);
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !FColumns) return 0;
    return static_cast<int>(FColumns->size());
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !FLink || !FColumns || !FLink->Active()) return {};
    const auto column = static_cast<size_t>(index.column());
    // An index beyond the present columns or rows, such as row 5 of five records, gets an empty
    // value without the link being asked for its text.
    if (column >= FColumns->size() || index.row() >= FLink->RecordCount()) return {};
    const AnsiString& field = (*FColumns)[column].FieldName;
    switch (role) {
    case Qt::DisplayRole:
        return toQString(FLink->DisplayText(index.row(), field));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FLink->FieldAlignment(field) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !FColumns || section < 0 ||
        section >= static_cast<int>(FColumns->size()))
        return {};
    if (role == Qt::DisplayRole) return toQString((*FColumns)[static_cast<size_t>(section)].Title);
    return {};
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Without ItemIsEditable the view opens no editor on a cell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
