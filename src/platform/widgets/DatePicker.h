// A date picker showing the date only, with a drop-down calendar. It holds a full date-time
// value: setting its date keeps its time of day.
#pragma once

#include <QDateTime>
#include <QDateTimeEdit>

#include "platform/core/DateTime.h"

class TDatePicker : public QDateTimeEdit {
public:
    explicit TDatePicker(QWidget* parent = nullptr);

    // The whole value: the date shown and the kept time of day.
    QDateTime DateTime() const;
    void SetDateTime(const QDateTime& value);
    // Sets the date, keeping the time of day.
    void SetDate(const QDate& date);
    // The value as a TDateTime.
    TDateTime Value() const;
    void SetValue(TDateTime value);

protected:
    // Tab moves to the next control, not to the next section of the date.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QTime FTimeOfDay;
};
