#include "platform/widgets/DatePicker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolTip>

#include "platform/ui/QtText.h"
#include "platform/widgets/TypedDate.h"

namespace {

constexpr qsizetype kMostTyped = 16;

// Characters that may make up a typed date: ASCII digits and separators.
bool datePiece(const QString& text) {
    if (text.size() != 1 || text[0].unicode() >= 128) return false;
    const QChar c = text[0];
    return c.isDigit() || c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
           c == QLatin1Char(' ');
}

} // namespace

TDatePicker::TDatePicker(QWidget* parent, const QLocale& locale) : QDateTimeEdit(parent), FTimeOfDay(0, 0) {
    setCalendarPopup(true);
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Always show four-digit years so that no century is guessed.
    if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    setDisplayFormat(format);
}

QDateTime TDatePicker::DateTime() const {
    return QDateTime(date(), FTimeOfDay);
}

void TDatePicker::SetDateTime(const QDateTime& value) {
    FTimeOfDay = value.time();
    setDate(value.date());
}

void TDatePicker::SetDate(const QDate& value) {
    setDate(value);
}

namespace {
// Day 0 of the TDateTime day count: 31 December 1899 is day 1, and earlier dates count negative.
const QDate kDayZero(1899, 12, 30);
}

TDateTime TDatePicker::Value() const {
    return DaysMsToDateTime(static_cast<int32_t>(kDayZero.daysTo(date())), FTimeOfDay.msecsSinceStartOfDay());
}

void TDatePicker::SetValue(TDateTime value) {
    SetDateTime(QDateTime(kDayZero.addDays(DateTimeToDays(value)),
                          QTime::fromMSecsSinceStartOfDay(DateTimeToMsOfDay(value))));
}

void TDatePicker::showTyped() {
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(FTyped);
    lineEdit()->setCursorPosition(static_cast<int>(FTyped.size()));
}

void TDatePicker::dropTyped() {
    FTyping = false;
    FTyped.clear();
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(textFromDateTime(dateTime()));
}

bool TDatePicker::TakeTyped() {
    if (!FTyping) return true;
    const auto typed = ParseTypedDate(FTyped, displayFormat(), date());
    if (!typed || *typed < minimumDate() || *typed > maximumDate()) {
        QToolTip::showText(mapToGlobal(QPoint(0, height())),
                           toQString("Data inv\xE1lida. Digite no formato ") +
                               displayFormat().toLower().replace(QLatin1Char('y'), QLatin1Char('a')) +
                               toQString(" (Esc desfaz)."),
                           this);
        return false;
    }
    setDate(*typed);
    dropTyped(); // shows the date in the picker's format
    return true;
}

void TDatePicker::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Tab reaches focusNextPrevChild first (QWidget::event); Enter moves on the same way.
    if (plain &&
        (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        focusNextPrevChild(key != Qt::Key_Backtab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    if (plain && datePiece(event->text())) {
        // The first character typed replaces the date shown; the rest follow it.
        if (!FTyping) {
            FTyping = true;
            FTyped.clear();
        }
        if (FTyped.size() < kMostTyped) FTyped += event->text();
        showTyped();
        event->accept();
        return;
    }
    if (FTyping) {
        if (key == Qt::Key_Escape) {
            dropTyped();
            event->accept();
            return;
        }
        if (key == Qt::Key_Backspace) {
            FTyped.chop(1);
            showTyped();
            event->accept();
            return;
        }
        // Any other key (an arrow, the calendar's) works on the typed date, or on the old one.
        if (!TakeTyped()) dropTyped();
    }
    QDateTimeEdit::keyPressEvent(event);
}

void TDatePicker::focusOutEvent(QFocusEvent* event) {
    // Another window coming up (a tip, a box) leaves the text being typed as it is.
    if (FTyping &&
        (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)) {
        QWidget::focusOutEvent(event); // NOLINT(bugprone-parent-virtual-call)
        return;
    }
    if (FTyping && !TakeTyped()) dropTyped();
    QDateTimeEdit::focusOutEvent(event);
}

bool TDatePicker::focusNextPrevChild(bool next) {
    // A typed text that is no date keeps the focus here, to be corrected.
    if (!TakeTyped()) {
        QApplication::beep();
        return true;
    }
    // QDateTimeEdit's own steps through the sections of the date; the widget's moves the focus on.
    return QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
}
