#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GradientPanel.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/SeparatorLine.h"
#include "platform/widgets/SystemColors.h"
#include "platform/widgets/TypedDate.h"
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

// Dates as typed under a few regional formats, against 10 March 2026.
TEST(TypedDate, ReadsTheRegionalOrderWithOrWithoutSeparators) {
    const QDate reference(2026, 3, 10);
    struct Case {
        const char* format;
        const char* typed;
        QDate expected; // null: not a date
    } cases[] = {
        {"dd/MM/yyyy", "15/03/2026", {2026, 3, 15}},
        {"dd/MM/yyyy", "15/3/26", {2026, 3, 15}},
        {"dd/MM/yyyy", "15032026", {2026, 3, 15}},
        {"dd/MM/yyyy", "150326", {2026, 3, 15}},
        {"dd/MM/yyyy", "1503", {2026, 3, 15}},
        {"dd/MM/yyyy", "15", {2026, 3, 15}},
        {"dd/MM/yyyy", "5", {2026, 3, 5}},
        {"dd/MM/yyyy", "15/04", {2026, 4, 15}},
        {"dd/MM/yyyy", "15/04/", {2026, 4, 15}},
        {"dd/MM/yyyy", " 1-2-99 ", {1999, 2, 1}},
        {"dd/MM/yyyy", "1.2.46", {2046, 2, 1}},
        {"dd/MM/yyyy", "1.2.47", {1947, 2, 1}},
        {"dd/MM/yyyy", "31/12/9999", {9999, 12, 31}},
        {"dd/MM/yyyy", "29/02/2024", {2024, 2, 29}},
        {"dd/MM/yyyy", "29/02/2026", {}},
        {"dd/MM/yyyy", "32/01/2026", {}},
        {"dd/MM/yyyy", "15/13/2026", {}},
        {"dd/MM/yyyy", "15/03/202", {}},
        {"dd/MM/yyyy", "1503202", {}},
        {"dd/MM/yyyy", "15//03", {}},
        {"dd/MM/yyyy", "/15", {}},
        {"dd/MM/yyyy", "15/03/2026/1", {}},
        {"dd/MM/yyyy", "", {}},
        {"dd/MM/yyyy", "00/00/0000", {}},
        {"M/d/yyyy", "3/15/2026", {2026, 3, 15}},
        {"M/d/yyyy", "031526", {2026, 3, 15}},
        {"M/d/yyyy", "4/1", {2026, 4, 1}},
        {"yyyy-MM-dd", "2026-03-15", {2026, 3, 15}},
        {"yyyy-MM-dd", "20260315", {2026, 3, 15}},
        {"yyyy-MM-dd", "260315", {2026, 3, 15}},
        {"yyyy-MM-dd", "04-01", {2026, 4, 1}},
        {"dd.MM.yyyy", "15.03.26", {2026, 3, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.typed);
        const auto got =
            ParseTypedDate(QString::fromLatin1(c.typed), QString::fromLatin1(c.format), reference);
        if (c.expected.isNull()) {
            EXPECT_FALSE(got.has_value()) << got->toString(Qt::ISODate).toStdString();
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.expected);
        }
    }
}

// Under Brazilian formats: a click into the picker or all of it selected, then a date typed;
// Tab and Enter take it and move on, a wrong one stays to be corrected, Escape gives the date back.
TEST_F(Controls, DatePickerTakesATypedDateAndMovesOn) {
    QWidget window;
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    auto* d1 = new TDatePicker(&window, brazil);
    auto* d2 = new TDatePicker(&window, brazil);
    auto* next = new QLineEdit(&window);
    d1->setGeometry(8, 69, 89, 21);
    d2->setGeometry(99, 69, 89, 21);
    next->setGeometry(200, 69, 89, 21);
    QWidget::setTabOrder(d1, d2);
    QWidget::setTabOrder(d2, next);
    d1->SetDateTime(QDateTime(QDate(2014, 12, 9), QTime(11, 58)));
    d2->SetDate(QDate(2014, 12, 9));
    ShowAndActivate(&window);
    EXPECT_EQ(d1->displayFormat(), QStringLiteral("dd/MM/yyyy"));

    // Into the day, where the text field takes the click.
    QWidget* field = d1->childAt(QPoint(12, 10));
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton, {}, field->mapFrom(d1, QPoint(12, 10)));
    Pump();
    ASSERT_TRUE(d1->hasFocus());
    EXPECT_EQ(d1->date(), QDate(2014, 12, 9)) << "click";
    QTest::keyClicks(d1, QStringLiteral("15/03/2026"));
    EXPECT_EQ(d1->Typed(), QStringLiteral("15/03/2026"));
    EXPECT_EQ(d1->date(), QDate(2014, 12, 9)) << "taken only at the end";
    QTest::keyClick(d1, Qt::Key_Tab);
    Pump();
    EXPECT_EQ(d1->DateTime(), QDateTime(QDate(2026, 3, 15), QTime(11, 58)));
    EXPECT_EQ(d1->text(), QStringLiteral("15/03/2026"));
    EXPECT_TRUE(d2->hasFocus());

    struct Case {
        const char* typed;
        Qt::Key end;
        QDate expected;
    } cases[] = {
        {"150326", Qt::Key_Return, {2026, 3, 15}},
        {"01012025", Qt::Key_Enter, {2025, 1, 1}},
        {"31/12/99", Qt::Key_Tab, {1999, 12, 31}},
        {"20", Qt::Key_Tab, {1999, 12, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        d2->setFocus();
        Pump();
        d2->selectAll();
        QTest::keyClicks(d2, QString::fromLatin1(c.typed));
        QTest::keyClick(d2, c.end);
        Pump();
        EXPECT_EQ(d2->date(), c.expected);
        EXPECT_TRUE(next->hasFocus());
    }

    // Not a date: kept for correcting, the focus stays; Backspace and Escape.
    d2->setFocus();
    Pump();
    QTest::keyClicks(d2, QStringLiteral("31/02/2026"));
    QTest::keyClick(d2, Qt::Key_Tab);
    Pump();
    EXPECT_TRUE(d2->hasFocus());
    EXPECT_EQ(d2->date(), QDate(1999, 12, 20));
    EXPECT_EQ(d2->Typed(), QStringLiteral("31/02/2026"));
    QTest::keyClick(d2, Qt::Key_Backspace);
    QTest::keyClick(d2, Qt::Key_Backspace);
    QTest::keyClicks(d2, QStringLiteral("24"));
    QTest::keyClick(d2, Qt::Key_Tab);
    Pump();
    EXPECT_EQ(d2->date(), QDate(1999, 12, 20)) << "31/02/2024 is no date either";
    QTest::keyClick(d2, Qt::Key_Escape);
    EXPECT_EQ(d2->Typed(), QString());
    EXPECT_EQ(d2->text(), QStringLiteral("20/12/1999"));
    // Leaving by the mouse with a wrong text gives the date back.
    QTest::keyClicks(d2, QStringLiteral("99"));
    next->setFocus();
    Pump();
    EXPECT_EQ(d2->text(), QStringLiteral("20/12/1999"));
    // The arrows still step the date.
    d2->setFocus();
    Pump();
    QTest::keyClicks(d2, QStringLiteral("15/03/2026"));
    QTest::keyClick(d2, Qt::Key_Up);
    EXPECT_GT(d2->date(), QDate(2026, 3, 15));
    EXPECT_LE(d2->date(), QDate(2027, 3, 15));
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
