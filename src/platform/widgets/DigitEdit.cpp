#include "platform/widgets/DigitEdit.h"

#include <QFocusEvent>
#include <QRegularExpressionValidator>
#include <QTimer>

TDigitEdit::TDigitEdit(QWidget* parent, int maxDigits) : QLineEdit(parent) {
    setMaxLength(maxDigits);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // ASCII digits only: \d would let other scripts' digits through.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxDigits)), this));
}

void TDigitEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAll();
    // A mouse click places the cursor after the focus arrives; select again once it is handled.
    if (event->reason() == Qt::MouseFocusReason)
        QTimer::singleShot(0, this, [this] {
            if (hasFocus()) selectAll();
        });
}
