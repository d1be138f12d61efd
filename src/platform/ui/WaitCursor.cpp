/*
 * Both guards push a cursor on Qt's override stack and pop it when destroyed, so they must end in
 * reverse order of creation.
 */
#include "platform/ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

TWaitCursor::TWaitCursor() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Records that this guard pushed a cursor; otherwise the destructor would pop another guard's.
    FSet = true;
}

TWaitCursor::~TWaitCursor() {
    if (FSet) QGuiApplication::restoreOverrideCursor();
}

TArrowWhileWaiting::TArrowWhileWaiting() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (!QGuiApplication::overrideCursor()) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    FSet = true;
}

TArrowWhileWaiting::~TArrowWhileWaiting() {
    if (FSet) QGuiApplication::restoreOverrideCursor();
}
