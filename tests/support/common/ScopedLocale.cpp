#include "support/common/ScopedLocale.h"

#include <clocale>

namespace tvtest {

ScopedLocale::ScopedLocale(const char* name) : FName(name) {
    if (const char* previous = std::setlocale(LC_ALL, nullptr)) FPrevious = previous;
    FOk = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() {
    if (!FPrevious.empty()) std::setlocale(LC_ALL, FPrevious.c_str());
}

std::string ScopedLocale::Missing() const {
    return "the locale " + FName + " is not installed here: scripts/lib/install-packages generates it";
}

} // namespace tvtest
