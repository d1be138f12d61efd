/*
 * Checks the wait window through the handle that Create returns: the window lives exactly as long
 * as that handle. One test counts handles with a recording service. The other uses the Qt service,
 * finds the real widget by its object name and checks its look, place and removal.
 */
#include "platform/ui/WaitWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include "platform/ui/QtText.h"
#include "support/widgets/QtTestApp.h"

namespace {

// Gives the first top-level widget with that object name, or null, which the last test also uses
// to prove that the window is gone.
QWidget* FindWaitWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "WaitWindow") return w;
    return nullptr;
}

TEST(WaitWindowTest, RecordingCountsShownAndOpenWindows) {
    RecordingWaitWindows windows;
    ScopedWaitWindows scope(windows);
    {
        auto first = WaitWindows().Create();
        EXPECT_EQ(windows.Shown, 1);
        EXPECT_EQ(windows.Open, 1);
        auto second = WaitWindows().Create();
        EXPECT_EQ(windows.Open, 2);
        // Dropping a handle lowers Open but leaves Shown, which counts every window created. The
        // second handle goes at the end of the block, leaving Shown at 2 and Open at 0.
        first.reset();
        EXPECT_EQ(windows.Open, 1);
    }
    EXPECT_EQ(windows.Shown, 2);
    EXPECT_EQ(windows.Open, 0);
}

TEST(WaitWindowTest, QtWindowIsTheYellowFramelessWindowAtTheBottomLeft) {
    EnsureQApplication();
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // Declared outside the block because it must survive the handle: a QPointer turns null when
    // its widget is destroyed.
    QPointer<QWidget> window;
    {
        auto wait = WaitWindows().Create();
        window = FindWaitWindow();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->parentWidget(), nullptr);
        EXPECT_EQ(window->windowTitle(), "Aguarde...");
        // Measured from the screen's full height: on a screen 800 high the top is at 700 and the
        // lower edge at 740, 60 above the bottom.
        EXPECT_EQ(window->geometry(), QRect(10, screenHeight - 100, 300, 40));
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(window->palette().color(QPalette::Window), QColor("#FFFF00"));
        EXPECT_TRUE(window->autoFillBackground());

        const auto labels = window->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        const QLabel* panel = labels.front();
        EXPECT_EQ(panel->text(), "Conectando ao WebServer");
        EXPECT_EQ(panel->geometry(), QRect(0, 0, 300, 40));
        EXPECT_EQ(panel->alignment(), Qt::AlignCenter);
        EXPECT_EQ(panel->frameShape(), QFrame::Box);
        EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
        EXPECT_EQ(panel->font().family(), "Arial");
        EXPECT_EQ(panel->font().pointSize(), 11);
        EXPECT_TRUE(panel->font().bold());
        EXPECT_EQ(panel->palette().color(QPalette::Window), QColor("#FFFF00"));
        EXPECT_EQ(panel->palette().color(QPalette::WindowText), QColor("#000000"));
        EXPECT_TRUE(panel->autoFillBackground());

        // What is on screen: yellow inside the bevel.
        const QImage image = window->grab().toImage();
        // For an image 300 by 40 this is the point (30, 20), inside the frame and left of the
        // centred text. It is taken from the image's own size because a grab can be larger on a
        // scaled display.
        EXPECT_EQ(image.pixelColor(image.width() / 10, image.height() / 2), QColor("#FFFF00"));
    }
    // No events are processed between the end of the block and this check, so the window has to be
    // deleted at once; a deferred delete would still be pending.
    EXPECT_FALSE(window) << "the window outlived its wait";
    EXPECT_EQ(FindWaitWindow(), nullptr);
}

} // namespace
