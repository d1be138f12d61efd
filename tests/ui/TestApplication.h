// The QApplication that the widget tests share (offscreen platform), made on first use.
#pragma once

#include <QApplication>

QApplication& TestApplication();
