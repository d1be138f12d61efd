// The one QApplication of a test program (offscreen platform unless QT_QPA_PLATFORM names
// another), and small helpers for tests that show widgets.
#pragma once

#include <QColor>

#include <gtest/gtest.h>

class QApplication;
class QWidget;

// Makes the application on the first call and returns it; it stays until DeleteQApplication() or
// the end of the program.
QApplication& EnsureQApplication();
// Deletes the application and the windows it still has, such as before the display they are on
// goes away. EnsureQApplication() makes a new one afterwards.
void DeleteQApplication();

// For programs whose every test paints: makes the application before the first test and deletes
// it after the last one. Register it with ::testing::AddGlobalTestEnvironment.
class TQtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EnsureQApplication(); }
    void TearDown() override { DeleteQApplication(); }
};

// Shows the window, makes it active and processes pending events.
void ShowAndActivate(QWidget* window);
// Processes pending events for a while.
void Pump(int ms = 20);
// The colour of one pixel of a widget as it paints itself.
QColor PixelOf(QWidget* widget, int x, int y);
