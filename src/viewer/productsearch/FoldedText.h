// Windows-1252 text folded for searching as people type: letters in upper case and without
// their accents ("Algodão" and "ALGODAO" fold alike), every other byte as it is.
#pragma once

#include <string>
#include <string_view>

// The folded byte of one Windows-1252 byte.
char FoldCp1252(char c);
// The folded text, byte for byte (the same length).
std::string FoldCp1252(std::string_view text);
