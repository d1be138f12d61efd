// The title row of the data grid: one button-like title per column, painted with that column's
// title colour and font; clicks are reported through the header's sectionClicked signal.
#pragma once

#include <QHeaderView>

#include <vector>

#include "platform/widgets/GridColumn.h"

class TGridTitleHeader : public QHeaderView {
public:
    explicit TGridTitleHeader(const std::vector<TGridColumn>& columns, QWidget* parent = nullptr);

    // Recomputes the height after the title fonts changed.
    void TitlesChanged();
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const std::vector<TGridColumn>& FColumns;
    int FPressed = -1;
};
