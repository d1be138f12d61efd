/*
 * Drives small Qt widgets the way a user or calling code would and checks what they then hold or
 * show: typed text, selection, date value, painted pixels and size. The suite creates the
 * QApplication once, and each test builds its own widgets on the stack, with child controls owned
 * by their window. Tests that depend on focus or on queued layout work show the window first, and
 * run Pump before looking at a result that arrives late.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GradientPanel.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/SeparatorLine.h"
#include "platform/widgets/SystemColors.h"
#include "support/widgets/QtTestApp.h"

namespace {

class Controls : public ::testing::Test {
protected:
    // Qt cannot construct a QWidget before a QApplication exists, so this runs ahead of the first
    // test.
    static void SetUpTestSuite() { EnsureQApplication(); }
};

TEST_F(Controls, DigitEditTakesAtMostSevenTypedDigits) {
    QWidget window;
    auto* edit = new TDigitEdit(&window, 7);
    ShowAndActivate(&window);
    edit->setFocus();
    struct Case {
        const char* typed;
        const char* expected;
    };
    // The limit counts the digits kept, not the keys pressed: "12a3-4 5" is eight keys but leaves
    // the five digits 12345, while "123456789" stops at 1234567.
    for (const Case& c : {Case{"12a3-4 5", "12345"}, Case{"123456789", "1234567"}, Case{"x,.", ""}}) {
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.expected)) << c.typed;
    }
    // Arabic-Indic digit three is no digit here.
    edit->clear();
    // QChar::isDigit accepts U+0663, so a filter built on it would let this character in. The
    // event is made by hand to carry that text without a matching key code.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x0663)));
    QApplication::sendEvent(edit, &press);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
}

TEST_F(Controls, DigitEditSelectsAllOnFocusByKeyboardCodeOrMouse) {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* edit = new TDigitEdit(&window, 7);
    // Placed below the other field, which stays at the window's top left, so that the click
    // further down lands on this one.
    edit->setGeometry(0, 40, 89, 28);
    edit->setText(QStringLiteral("4711"));
    ShowAndActivate(&window);

    other->setFocus();
    edit->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("4711"));

    // Focus has to leave first, or the click would not be a new focus gain. A plain QLineEdit sets
    // the cursor on a mouse press and drops the selection, so this path needs its own check.
    other->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(10, 14));
    Pump();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("4711"));
}

TEST_F(Controls, DatePickerKeepsItsTimeOfDayWhenItsDateIsSet) {
    TDatePicker picker;
    picker.SetDateTime(QDateTime(QDate(2014, 12, 9), QTime(11, 58)));
    picker.SetDate(QDate(2024, 3, 1));
    EXPECT_EQ(picker.DateTime(), QDateTime(QDate(2024, 3, 1), QTime(11, 58)));
    EXPECT_TRUE(picker.calendarPopup());
    // In Qt formats a lower-case m means minutes and a capital M the month, so the time is kept
    // but not displayed.
    EXPECT_FALSE(picker.displayFormat().contains(QLatin1Char('m')));
    // 9 December 2014 11:58 as days since 30 December 1899.
    picker.SetDateTime(QDateTime(QDate(2014, 12, 9), QTime(11, 58)));
    // 11:58 is 718 minutes, so the value is about 41982.4986. The tolerance is under a tenth of a
    // millisecond.
    EXPECT_NEAR(picker.Value(), 41982.0 + (11 * 60 + 58) / 1440.0, 1e-9);
}

TEST_F(Controls, GradientPanelAndSeparatorPaintTheirStoredColours) {
    TGradientPanel panel;
    // With a height of 96 the rows run from 0 to 95, so row 48 is the middle, where the mirror
    // colour is expected.
    panel.resize(100, 96);
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.pixelColor(50, 0), panel.Color);
    EXPECT_EQ(image.pixelColor(50, 48), panel.ColorMirror);
    EXPECT_EQ(image.pixelColor(50, 95).red(), 0xE7);

    TSeparatorLine line;
    line.resize(313, 1);
    const QImage lineImage = line.grab().toImage();
    EXPECT_EQ(lineImage.pixelColor(0, 0), SysColor(COLOR_MENUHILIGHT));
    EXPECT_EQ(lineImage.pixelColor(312, 0), SysColor(COLOR_GRADIENTINACTIVECAPTION));
}

TEST_F(Controls, AutoSizeLabelFollowsItsTextAndKeepsItsHeight) {
    QWidget window;
    auto* label = new TLabel(&window);
    label->AutoSize = true;
    label->setGeometry(112, 25, 1, 20);
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the f
    // of "fica" would become part of \xE1.
    label->SetCaption("Caneta esferogr\xE1"
                      "fica azul  AZUL");
    EXPECT_GT(label->width(), 100);
    EXPECT_EQ(label->height(), 20);
    EXPECT_EQ(label->Caption(), AnsiString("Caneta esferogr\xE1"
                                           "fica azul  AZUL"));
    // Set through QLabel directly: follows once the layout request is handled.
    ShowAndActivate(&window);
    label->setText(QStringLiteral("ab"));
    Pump();
    EXPECT_LT(label->width(), 40);
}

} // namespace
