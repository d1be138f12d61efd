/*
 * Inserts the argument literally; a pattern without "%s" comes back unchanged.
 */
#include "platform/core/Exception.h"

AnsiString FormatMessage(const AnsiString& pattern, const AnsiString& arg) {
    auto pos = pattern.find("%s");
    if (pos == AnsiString::npos) return pattern;
    return pattern.substr(0, pos) + arg + pattern.substr(pos + 2);
}
