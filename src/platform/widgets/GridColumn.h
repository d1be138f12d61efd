// One column of the data grid: the field it shows, its title and the title's look.
#pragma once

#include <QColor>
#include <QFont>

#include "platform/core/Cp1252.h"

struct TGridColumn {
    AnsiString FieldName;
    AnsiString Title;
    int Width = -1; // -1: follow the field's display width and the title (until the user resizes)
    Qt::Alignment TitleAlignment = Qt::AlignCenter;
    QColor TitleColor;     // invalid: the button face colour
    QColor TitleFontColor; // invalid: the button text colour
    QFont TitleFont;
};
