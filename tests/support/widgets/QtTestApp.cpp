/*
 * Keeps no pointer to the application: Qt's own instance pointer is the only state, so making,
 * reusing and deleting it stay in step. The widget helpers need EnsureQApplication() to have run.
 */
#include "support/widgets/QtTestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

QApplication& EnsureQApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    // Must come before the constructor below, which reads the variable to choose its platform.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt keeps the references to argc and argv for the application's whole life.
    static int argc = 1;
    static char name[] = "tv-test";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

void DeleteQApplication() {
    delete QCoreApplication::instance();
}

// The loop tests the time last, so even Pump(0) makes one pass.
void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
    } while (timer.elapsed() < ms);
}

void ShowAndActivate(QWidget* window) {
    window->show();
    window->activateWindow();
    window->raise();
    Pump();
}

QColor PixelOf(QWidget* widget, int x, int y) {
    return widget->grab().toImage().pixelColor(x, y);
}
