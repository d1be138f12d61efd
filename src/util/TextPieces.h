// Cutting a text into pieces at a separator, and keeping only the digits of a text: the steps
// with which a sort text is turned into field names.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"

// Appends the pieces of text between the separators to list (which is not emptied first):
// n separators give n + 1 pieces, untrimmed, empty ones included; an empty text gives one empty
// piece. An empty separator separates nothing: the whole text is one piece.
void SplitText(std::string_view text, std::string_view separator, std::vector<AnsiString>& list);

// The text with every character other than 0-9 removed.
AnsiString OnlyDigits(std::string_view text);
