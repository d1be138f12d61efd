/*
 * Runs the host window unattended: opens a plug-in, fills in its form, presses the query button,
 * then grabs and saves the window. Each failure returns its own code, 2, 3 or 4, with a text in
 * *message, which must not be null.
 */
#include "Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

#include "HostOptions.h"
#include "HostWindow.h"

namespace {

void processEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    // Keeps going for the full time even when no events are waiting, so timers and repaints that
    // come due later are still served.
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace

// A modal box runs its own event loop, in which this timer still fires, so boxes are closed even
// while the code that opened them is blocked. Calling with true twice keeps the one timer, and
// false without one does nothing.
void DismissModalBoxes(bool active) {
    static QTimer* timer = nullptr;
    if (!active) {
        delete timer;
        timer = nullptr;
        return;
    }
    if (timer) return;
    timer = new QTimer;
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            std::fprintf(stderr, "tesvarin-host: message \"%s\": %s\n", qPrintable(box->windowTitle()),
                         qPrintable(box->text()));
        modal->close();
    });
    timer->start();
}

int RunScreenshot(THostWindow& window, const THostOptions& options, QString* message) {
    const int index =
        options.Open.isEmpty() ? (window.Modules().empty() ? -1 : 0) : window.FindModule(options.Open);
    if (index < 0) {
        *message = options.Open.isEmpty() ? QStringLiteral("no plug-in module found")
                                          : QStringLiteral("no plug-in named \"%1\"").arg(options.Open);
        return 2;
    }
    // Switched on before the plug-in is called, as a box may appear during that call; each return
    // from here on comes after switching it off.
    DismissModalBoxes(true);
    QWidget* page = window.OpenPlugin(index);
    processEventsFor(200);
    QWidget* form = page ? page->findChild<QWidget*>(QStringLiteral("TFormPrincipal")) : nullptr;
    if (!form) {
        *message = QStringLiteral("the plug-in opened no window");
        DismissModalBoxes(false);
        return 3;
    }
    auto* code = form->findChild<QLineEdit*>(QStringLiteral("eCodigo"));
    auto* first = form->findChild<QDateTimeEdit*>(QStringLiteral("D1"));
    auto* last = form->findChild<QDateTimeEdit*>(QStringLiteral("D2"));
    auto* consultar = form->findChild<QAbstractButton*>(QStringLiteral("BtConsultar"));
    // Missing controls are not a failure: the window is still pictured and the result can be 0.
    if (code && first && last && consultar) {
        code->setText(QString::number(options.Code));
        first->setDate(options.From);
        last->setDate(options.To);
        consultar->click();
    } else {
        std::fputs("tesvarin-host: the window lacks eCodigo, D1, D2 or BtConsultar; nothing looked up\n",
                   stderr);
    }
    processEventsFor(500);
    const QPixmap picture = window.grab();
    DismissModalBoxes(false);
    if (!picture.save(options.Screenshot, "PNG")) {
        *message = QStringLiteral("cannot write %1").arg(options.Screenshot);
        return 4;
    }
    return 0;
}
