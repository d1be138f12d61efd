// The whole test program under a locale of the C library for one test, as a user's desktop
// sets it (LANG=pt_BR.UTF-8), and back to the one it had afterwards.
#pragma once

#include <string>

namespace tvtest {

// The locale a Brazilian clerk's desktop runs under; scripts/lib/install-packages generates it.
inline constexpr const char* kBrazilianLocale = "pt_BR.UTF-8";

class ScopedLocale {
public:
    explicit ScopedLocale(const char* name = kBrazilianLocale);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // Whether the locale exists here (see Missing() for what to say when not).
    bool Ok() const { return FOk; }
    std::string Missing() const;

private:
    std::string FName, FPrevious;
    bool FOk = false;
};

} // namespace tvtest
