#include "platform/core/CNumericLocale.h"

#include <new>

TCNumericLocale::TCNumericLocale() {
    FPrevious = uselocale(nullptr); // the thread's own locale, or LC_GLOBAL_LOCALE
    // A copy of it with the C numbers: newlocale takes over the copy, or leaves it on failure.
    locale_t base = duplocale(FPrevious);
    if (base != nullptr) {
        FLocale = newlocale(LC_NUMERIC_MASK, "C", base);
        if (FLocale == nullptr) freelocale(base);
    }
    if (FLocale == nullptr) FLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (FLocale == nullptr) throw std::bad_alloc();
    uselocale(FLocale);
}

TCNumericLocale::~TCNumericLocale() {
    uselocale(FPrevious);
    freelocale(FLocale);
}
