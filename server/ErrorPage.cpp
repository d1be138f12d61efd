/*
 * Builds the error page by joining fixed markup with the escaped message.
 */
#include "ErrorPage.h"

namespace {

// A single pass, so the ampersands it writes are not escaped again. Quotes stay, as the text never
// lands in an attribute value.
AnsiString escaped(const AnsiString& text) {
    AnsiString out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

AnsiString ErrorPage(const AnsiString& message) {
    return AnsiString("<HTML>\r\n<HEAD>\r\n") + kErrorPageTitle + "\r\n</HEAD>\r\n<BODY>\r\n" +
           kErrorOpenMarker + escaped(message) + kErrorCloseMarker + "\r\n</BODY>\r\n</HTML>\r\n";
}
