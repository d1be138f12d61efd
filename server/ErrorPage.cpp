#include "ErrorPage.h"

AnsiString ErrorPage(const AnsiString& message) {
    // The message goes between the markers as it is: clients take it verbatim.
    return AnsiString("<HTML>\r\n<HEAD>\r\n") + kErrorPageTitle + "\r\n</HEAD>\r\n<BODY>\r\n" +
           kErrorOpenMarker + message + kErrorCloseMarker + "\r\n</BODY>\r\n</HTML>\r\n";
}
