// The C library's numbers in their C form on the calling thread for a while: printf, strtod and
// their kin use '.' as the decimal point whatever locale the program set (a host program may set
// any). Held around calls into libraries that print numbers with them (the embedded Firebird
// engine, which runs a statement on the calling thread).
#pragma once

#include <locale.h>

class TCNumericLocale {
public:
    // The thread's locale with LC_NUMERIC "C", the rest as it was.
    TCNumericLocale();
    // The thread's locale as it was.
    ~TCNumericLocale();
    TCNumericLocale(const TCNumericLocale&) = delete;
    TCNumericLocale& operator=(const TCNumericLocale&) = delete;

private:
    locale_t FPrevious = nullptr;
    locale_t FLocale = nullptr;
};
