// What the module tests check the same way of a window open in any host: the Consultar button
// keeps its place at the right edge after a refit, and the host's close request frees the window.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

// After a refit to a host window of that width: the button's right margin stays 9 pixels.
inline void ExpectConsultarAtTheRightEdge(const QWidget& form, int hostWidth) {
    auto* consultar = form.findChild<QWidget*>(QStringLiteral("BtConsultar"));
    ASSERT_NE(consultar, nullptr);
    EXPECT_EQ(consultar->x(), hostWidth - 9 - 81);
}

// The window closes when asked and is freed with the deferred deletes.
template <class Form> void ExpectCloseFreesTheWindow(QPointer<Form>& form) {
    EXPECT_TRUE(form->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}
