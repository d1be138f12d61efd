/*
 * Keeps one date-time in two places: the edit box holds the date, and FTimeOfDay holds the time of
 * day, midnight at first and changed only when a whole value is set. Reading joins the two again.
 * Tab and Backtab are handled here so that they leave the control.
 */
#include "platform/widgets/DatePicker.h"

#include <QKeyEvent>
#include <QLocale>

TDatePicker::TDatePicker(QWidget* parent) : QDateTimeEdit(parent), FTimeOfDay(0, 0) {
    setCalendarPopup(true);
    // A system format of dd.MM.yy becomes dd.MM.yyyy. One that already has yyyy is left alone,
    // since the replacement would double it to eight letters.
    QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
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

void TDatePicker::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Backtab, and Tab with Shift held, both go backwards; with Ctrl or Alt the key goes to
        // the base class instead.
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

bool TDatePicker::focusNextPrevChild(bool next) {
    // QDateTimeEdit's own steps through the sections of the date; the widget's moves the focus on.
    return QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
}
