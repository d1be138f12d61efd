// A date picker showing the date only, with a drop-down calendar. It holds a full date-time
// value: setting its date keeps its time of day. A date can be typed whole in the regional short
// format (see TypedDate.h): the first character typed starts a new text in place of the date,
// Enter or Tab takes it and moves on, Escape gives the date back; arrows and the calendar work on
// the date as before.
#pragma once

#include <QDateTime>
#include <QDateTimeEdit>
#include <QLocale>

#include "platform/core/DateTime.h"

class TDatePicker : public QDateTimeEdit {
public:
    explicit TDatePicker(QWidget* parent = nullptr, const QLocale& locale = QLocale::system());

    // The whole value: the date shown and the kept time of day.
    QDateTime DateTime() const;
    void SetDateTime(const QDateTime& value);
    // Sets the date, keeping the time of day.
    void SetDate(const QDate& date);
    // The value as a TDateTime.
    TDateTime Value() const;
    void SetValue(TDateTime value);

    // The text being typed, empty when none is.
    const QString& Typed() const { return FTyped; }
    // Takes the text being typed: true when there was none or it is a date in range (now the
    // picker's); false leaves it to be corrected.
    bool TakeTyped();

protected:
    // Tab moves to the next control, not to the next section of the date.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showTyped();
    void dropTyped();

    QTime FTimeOfDay;
    QString FTyped;
    bool FTyping = false;
};
