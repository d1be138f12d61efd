// The error page the web server answers a failing request with: an HTML page titled OKV.Net
// whose marked paragraph carries the message. Clients cut the message out between the markers.
#pragma once

#include "platform/core/Cp1252.h"

inline constexpr const char* kErrorPageTitle = "<TITLE>OKV.Net</TITLE>";
inline constexpr const char* kErrorOpenMarker =
    "<p align=center><strong><font face=Arial color=#990000 size=6>";
inline constexpr const char* kErrorCloseMarker = "</font></strong></p>";

// The message goes between the markers with '&', '<' and '>' written as character references,
// so that no text that reaches the message (a database name, a piece of a statement) can put
// markup into the page or end the marked paragraph early.
AnsiString ErrorPage(const AnsiString& message);
