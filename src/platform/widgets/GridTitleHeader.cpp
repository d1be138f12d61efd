/*
 * Draws each title as a raised button and leaves resizing and click detection to QHeaderView. A
 * press stores its section in FPressed, painting shows that section sunken, and the release clears
 * it. FColumns refers to a list owned elsewhere and is read at each paint and size query, so the
 * list must outlive the header, and TitlesChanged() should follow changes to it.
 */
#include "platform/widgets/GridTitleHeader.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/QtText.h"
#include "platform/widgets/SystemColors.h"

TGridTitleHeader::TGridTitleHeader(const std::vector<TGridColumn>& columns, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), FColumns(columns) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setSectionsMovable(false);
    setDefaultAlignment(Qt::AlignCenter);
    // A column cannot be dragged narrower than this, which leaves its divider within reach of the
    // mouse.
    setMinimumSectionSize(8);
}

void TGridTitleHeader::TitlesChanged() {
    // Has the layout ask sizeHint() again; the repaint below is needed when only colours changed.
    updateGeometry();
    viewport()->update();
}

QSize TGridTitleHeader::sizeHint() const {
    // The header's own font sets the least height, also with no columns. If it is 13 pixels high
    // and the tallest title font 16, the height becomes 20.
    int textHeight = QFontMetrics(font()).height();
    for (const TGridColumn& column : FColumns)
        textHeight = std::max(textHeight, QFontMetrics(column.TitleFont).height());
    QSize hint = QHeaderView::sizeHint();
    hint.setHeight(textHeight + 4);
    return hint;
}

void TGridTitleHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    // A section without an entry in FColumns is painted as a blank button.
    const bool known = logicalIndex >= 0 && logicalIndex < static_cast<int>(FColumns.size());
    const TGridColumn* column = known ? &FColumns[static_cast<size_t>(logicalIndex)] : nullptr;
    const QColor face = column && column->TitleColor.isValid() ? column->TitleColor : SysColor(COLOR_BTNFACE);
    painter->save();
    painter->fillRect(rect, face);
    // Raised button edges; sunken while the title is held down.
    const bool pressed = logicalIndex == FPressed;
    // Swapping the two edge colours is what makes the button look sunken; the text moves one pixel
    // right and down with it.
    const QColor light = pressed ? SysColor(COLOR_BTNSHADOW) : SysColor(COLOR_BTNHIGHLIGHT);
    const QColor dark = pressed ? SysColor(COLOR_BTNHIGHLIGHT) : SysColor(COLOR_BTNSHADOW);
    painter->setPen(light);
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    // Drawn second, so the dark lines own the two corners they share with the light ones.
    painter->setPen(dark);
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    if (column) {
        painter->setFont(column->TitleFont);
        painter->setPen(column->TitleFontColor.isValid() ? column->TitleFontColor : SysColor(COLOR_BTNTEXT));
        QRect textRect = rect.adjusted(2, 1, -2, -1);
        if (pressed) textRect.translate(1, 1);
        // Keeps a long title from painting over the edges.
        painter->setClipRect(rect.adjusted(1, 1, -1, -1));
        painter->drawText(textRect, static_cast<int>(column->TitleAlignment | Qt::AlignVCenter),
                          toQString(column->Title));
    }
    painter->restore();
}

void TGridTitleHeader::mousePressEvent(QMouseEvent* event) {
    QHeaderView::mousePressEvent(event);
    // Beyond the last title this is -1, the same value as for no title held.
    const int section = logicalIndexAt(event->position().toPoint());
    // Presses on a divider start a resize, not a click.
    FPressed = (event->button() == Qt::LeftButton && cursor().shape() != Qt::SplitHCursor) ? section : -1;
    viewport()->update();
}

void TGridTitleHeader::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the base class runs, because that emits sectionClicked: a handler that opens
    // a dialog then finds the title raised again.
    FPressed = -1;
    viewport()->update();
    QHeaderView::mouseReleaseEvent(event);
}
