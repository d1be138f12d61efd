// What the tests of the window linked into the test program share: a Consultar click for a
// product code over a range of days, closing the window until it is freed, and the parts a
// fixture holds around the window (its boxes and wait windows recorded, its host window).
#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitWindow.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "viewer/ViewerFixture.h"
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

// A base of a test fixture: the boxes and wait windows the window shows, recorded, the host
// window and the window opened in it. Its TearDown closes the window with closeWindow.
class TLinkedWindowParts {
protected:
    void closeWindow() { CloseWindow(form); }
    // Every cell of the grid as it shows it.
    std::vector<std::vector<QString>> cells() const { return GridCells(*form->Grade->model()); }

    RecordingMessageBoxes boxes;
    ScopedMessageBoxes guard{boxes};
    RecordingWaitWindows waits;
    ScopedWaitWindows waitGuard{waits};
    QWidget host;
    QPointer<TFormPrincipal> form;
};

} // namespace tvviewer
