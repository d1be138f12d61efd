// The one place where the font families of the stored window descriptions (Windows fonts) are
// mapped to families present on Linux desktops.
#pragma once

#include <QFont>
#include <QString>

// The installed family that stands in for a Windows family ("MS Sans Serif", "Arial", ...).
QString SubstituteFontFamily(const QString& windowsFamily);
// A font of the design: Windows family, size in pixels, bold or not.
QFont DesignFont(const QString& windowsFamily, int pixelSize, bool bold = false);
