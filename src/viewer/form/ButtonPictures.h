// The 16x16 pictures of the window's two buttons, drawn in code.
#pragma once

#include <QPixmap>

// A magnifying glass, for "Consultar".
QPixmap SearchPicture();
// A printer, for "Imprimir".
QPixmap PrinterPicture();
