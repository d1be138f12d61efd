#include "platform/widgets/DesignFonts.h"

QString SubstituteFontFamily(const QString& windowsFamily) {
    // Liberation Sans has the metrics of Arial; it is the closest match for the bitmap
    // "MS Sans Serif" too.
    if (windowsFamily.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0 ||
        windowsFamily.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0 ||
        windowsFamily.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    return windowsFamily;
}

QFont DesignFont(const QString& windowsFamily, int pixelSize, bool bold) {
    QFont font(SubstituteFontFamily(windowsFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
