// Reading a date the user typed into a date picker, in the regional short date format's order
// of day, month and year ("dd/MM/yyyy", "M/d/yy", "yyyy-MM-dd"): with any separators or with
// none (15/03/2026, 15/3/26, 15032026, 150326), and with two-digit years.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The date in text, or nothing when it is not one. The day alone ("15") keeps the month and year
// of reference, the day and month keep its year. A two-digit year falls among the 80 years before
// the reference's year and the 20 after it (26 is 2026 and 50 is 1950 in 2026).
std::optional<QDate> ParseTypedDate(const QString& text, const QString& format, const QDate& reference);
