// OLE strings (BSTR) as they pass between the host and the plug-in: length-prefixed UTF-16 on
// the process-wide malloc/free, so either side can free what the other allocated.
#pragma once

#include <cstdint>

extern "C" {

// Points at the first UTF-16 unit; the 32 bits before it hold the length in bytes (without the
// terminator) and two zero bytes follow the last unit. A null BSTR is the empty string.
typedef uint16_t* BSTR;

// A new string of len units copied from text (left uninitialised when text is null), or null
// when memory runs out.
BSTR SysAllocStringLen(const uint16_t* text, uint32_t len);
// Replaces *slot by a new string of len units copied from text (which may point into *slot) and
// frees the old one. Returns non-zero on success; on failure *slot is left as it was.
int32_t SysReAllocStringLen(BSTR* slot, const uint16_t* text, uint32_t len);
// Frees a string; null is ignored.
void SysFreeString(BSTR text);
// The length in UTF-16 units; 0 for null.
uint32_t SysStringLen(BSTR text);
}
