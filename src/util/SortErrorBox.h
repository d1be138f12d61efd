// Where the sorting routines tell the user that an ordering could not be made: an information
// box in the product, a recorder in tests.
#pragma once

#include <functional>

#include "platform/core/Cp1252.h"

// Shows the text in the modal box titled "Informação" with the information icon and "OK".
void ShowSortErrorBox(const AnsiString& text);

// Replaces the way the box is shown (null restores the default) and returns the previous one.
using TSortErrorBox = std::function<void(const AnsiString& text)>;
TSortErrorBox SetSortErrorBox(TSortErrorBox box);
