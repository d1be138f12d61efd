// What the tests of the window linked into the test program do to it the same way: a Consultar
// click for a product code over a range of days, and closing the window until it is freed.
#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QPointer>
#include <QString>

#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "viewer/form/FormPrincipal.h"

namespace tvviewer {

// Types the code, sets both dates and clicks Consultar.
inline void ClickConsultar(TFormPrincipal& form, const QString& code, QDate from, QDate to) {
    form.eCodigo->setText(code);
    form.D1->SetDate(from);
    form.D2->SetDate(to);
    form.BtConsultar->click();
}

// Closes the window when one is open, and runs the deferred deletes that free it.
inline void CloseWindow(QPointer<TFormPrincipal>& form) {
    if (form) form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace tvviewer
