// An edit box that takes typed digits only, up to a maximum length, shows its text right-aligned
// and selects its whole text whenever it receives the focus (by keyboard or by mouse).
#pragma once

#include <QLineEdit>

class TDigitEdit : public QLineEdit {
public:
    explicit TDigitEdit(QWidget* parent = nullptr, int maxDigits = 7);

protected:
    void focusInEvent(QFocusEvent* event) override;
};
