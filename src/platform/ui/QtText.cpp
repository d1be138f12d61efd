/*
 * Converts in both directions through UTF-16, which QString stores itself.
 */
#include "platform/ui/QtText.h"

QString toQString(const AnsiString& text) {
    const std::u16string utf16 = cp1252::toUtf16(text);
    // The explicit length keeps embedded nulls, and QString copies the characters before utf16
    // goes away.
    return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
}

AnsiString fromQString(const QString& text) {
    return cp1252::fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<std::size_t>(text.size())));
}
