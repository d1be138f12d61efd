#include "platform/widgets/TypedDate.h"

#include <array>
#include <vector>

namespace {

enum class TPart { Day, Month, Year };

// The order of day, month and year in a Qt date format.
std::array<TPart, 3> orderOf(const QString& format) {
    std::vector<TPart> order;
    auto add = [&](TPart p) {
        for (const TPart q : order)
            if (q == p) return;
        order.push_back(p);
    };
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (quoted) continue;
        if (c == QLatin1Char('d')) add(TPart::Day);
        if (c == QLatin1Char('M')) add(TPart::Month);
        if (c == QLatin1Char('y')) add(TPart::Year);
    }
    if (order.size() != 3) return {TPart::Day, TPart::Month, TPart::Year};
    return {order[0], order[1], order[2]};
}

int fullYear(int year, int digits, int referenceYear) {
    if (digits > 2) return year;
    int candidate = referenceYear / 100 * 100 + year;
    if (candidate > referenceYear + 20) candidate -= 100;
    if (candidate <= referenceYear - 80) candidate += 100;
    return candidate;
}

} // namespace

std::optional<QDate> ParseTypedDate(const QString& text, const QString& format, const QDate& reference) {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) return std::nullopt;
    const std::array<TPart, 3> order = orderOf(format);

    // The pieces as written: runs of digits between separators, or cut from digits alone.
    std::vector<QString> pieces;
    bool separated = false;
    QString run;
    for (const QChar c : typed) {
        if (c.isDigit() && c.unicode() < 128) {
            run += c;
        } else {
            if (run.isEmpty()) return std::nullopt; // two separators, or one first
            pieces.push_back(run);
            run.clear();
            separated = true;
        }
    }
    // A separator at the end is allowed: "15/03/" reads as "15/03".
    if (!run.isEmpty()) pieces.push_back(run);
    // The parts the pieces stand for: all three in order, or the day (and month) alone.
    std::vector<TPart> parts;
    if (!separated) {
        const QString digits = pieces.at(0);
        pieces.clear();
        const qsizetype n = digits.size();
        if (n <= 2) {
            pieces = {digits};
        } else if (n == 4) {
            pieces = {digits.left(2), digits.mid(2, 2)};
        } else if (n == 6 || n == 8) {
            qsizetype at = 0;
            for (const TPart p : order) {
                const qsizetype width = p == TPart::Year && n == 8 ? 4 : 2;
                pieces.push_back(digits.mid(at, width));
                at += width;
            }
        } else {
            return std::nullopt;
        }
    }
    if (pieces.size() == 3) {
        parts.assign(order.begin(), order.end());
    } else if (pieces.size() == 2) {
        // Day and month, in the order the format gives them.
        for (const TPart p : order)
            if (p != TPart::Year) parts.push_back(p);
    } else if (pieces.size() == 1) {
        parts = {TPart::Day};
    } else {
        return std::nullopt;
    }

    int day = reference.day(), month = reference.month(), year = reference.year();
    for (size_t i = 0; i < parts.size(); ++i) {
        const QString& piece = pieces[i];
        const int value = piece.toInt();
        switch (parts[i]) {
        case TPart::Day:
            if (piece.size() > 2) return std::nullopt;
            day = value;
            break;
        case TPart::Month:
            if (piece.size() > 2) return std::nullopt;
            month = value;
            break;
        case TPart::Year:
            if (piece.size() == 3 || piece.size() > 4) return std::nullopt;
            year = fullYear(value, static_cast<int>(piece.size()), reference.year());
            break;
        }
    }
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1) return std::nullopt;
    return date;
}
