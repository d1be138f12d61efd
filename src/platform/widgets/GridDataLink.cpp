/*
 * Supplies the defaults for links that do not describe their fields.
 */
#include "platform/widgets/GridDataLink.h"

Qt::Alignment IGridDataLink::FieldAlignment(const AnsiString&) const {
    return Qt::AlignLeft;
}

int IGridDataLink::FieldDisplayWidth(const AnsiString&) const {
    return 10;
}
