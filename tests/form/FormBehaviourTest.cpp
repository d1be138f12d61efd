#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTest>

#include "platform/core/Exception.h"
#include "platform/ui/MessageBox.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "platform/widgets/GradientPanel.h"
#include "platform/widgets/GridModel.h"
#include "platform/widgets/SystemColors.h"
#include "support/widgets/FakeGridLink.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/form/FormPrincipal.h"

namespace {

class FormBehaviour : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override { form = new TFormPrincipal; }
    void TearDown() override { delete form.data(); }

    QPoint cellPoint(int row, int column, int dx = 2, int dy = 2) const {
        const QRect r = form->Grade->visualRect(form->Grade->GridModel()->index(row, column));
        return form->Grade->viewport()->mapTo(form.data(), r.topLeft() + QPoint(dx, dy));
    }

    RecordingMessageBoxes boxes;
    ScopedMessageBoxes guard{boxes};
    QPointer<TFormPrincipal> form;
};

TEST_F(FormBehaviour, ShowingTheWindowPutsTheFocusInTheCodeBoxWithItsTextSelected) {
    ShowAndActivate(form);
    EXPECT_EQ(QApplication::focusWidget(), form->eCodigo);
    EXPECT_EQ(form->eCodigo->selectedText(), QStringLiteral("0"));
}

TEST_F(FormBehaviour, StyledTitlesAreWhiteBoldOnBlueAndCellColoursFollowTheRow) {
    TFakeGridLink link(4);
    form->SetGridDataLink(&link);
    link.Open(4, 3); // the last row is current
    form->Grade->SetCurrentColumn(0);
    QImage before = form->grab().toImage();
    const int titleY = 95 + form->Grade->horizontalHeader()->height() / 2;
    EXPECT_NE(before.pixelColor(20, titleY), QColor(0x56, 0x7D, 0xB0));

    form->StyleGridTitles();
    for (int i = 0; i < form->Grade->ColumnCount(); ++i) {
        const TGridColumn& c = form->Grade->Column(i);
        EXPECT_EQ(c.TitleColor, QColor(0x56, 0x7D, 0xB0));
        EXPECT_EQ(c.TitleFontColor, QColor(Qt::white));
        EXPECT_TRUE(c.TitleFont.bold());
        EXPECT_FALSE(c.TitleFont.italic() || c.TitleFont.underline() || c.TitleFont.strikeOut());
    }
    const QImage image = form->grab().toImage();
    EXPECT_EQ(image.pixelColor(form->Grade->x() + 3, titleY), QColor(0x56, 0x7D, 0xB0));
    // Panel gradient: the top line is Color, the middle starts ColorMirror.
    EXPECT_EQ(image.pixelColor(400, 0), QColor(0xE9, 0xF1, 0xFA));
    EXPECT_EQ(image.pixelColor(400, 47), QColor(0xC7, 0xD8, 0xED));
    // Rows 1, 3 on COLOR_3DLIGHT, rows 2, 4 white; the current cell white on blue, in every column
    // of its row only that cell.
    const QPoint first = cellPoint(0, 1), second = cellPoint(1, 1), current = cellPoint(3, 0),
                 beside = cellPoint(3, 1);
    EXPECT_EQ(image.pixelColor(first), SysColor(COLOR_3DLIGHT));
    EXPECT_EQ(image.pixelColor(second), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(current), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(beside), QColor(Qt::white));
    form->SetGridDataLink(nullptr);
}

TEST_F(FormBehaviour, CellParamsHandlerAsWritten) {
    TFakeGridLink link(10);
    form->SetGridDataLink(&link);
    struct Case {
        int paintedRow;
        bool highlight;
        QColor background, fontColor;
    };
    const QColor light = SysColor(COLOR_3DLIGHT);
    for (const Case& c : {Case{0, false, light, Qt::black}, Case{1, false, Qt::white, Qt::black},
                          Case{8, false, light, Qt::black}, Case{5, true, QColor(0, 0, 255), Qt::white}}) {
        link.PaintRow(c.paintedRow);
        TCellFont font{QFont(), Qt::black};
        QColor background = Qt::red;
        form->GradeGetCellParams(form->Grade, "HORA", font, background, c.highlight);
        EXPECT_EQ(background, c.background) << c.paintedRow;
        EXPECT_EQ(font.Color, c.fontColor) << c.paintedRow;
    }
    link.EndPaint();
    form->SetGridDataLink(nullptr);
}

TEST_F(FormBehaviour, AnErrorEscapingAHandlerIsShownOnceAndTheWindowCarriesOn) {
    int calls = 0;
    form->Hooks.BtConsultarClick = [&](TFormPrincipal&, QObject* sender) {
        EXPECT_EQ(sender, form->BtConsultar);
        ++calls;
        throw EConvertError("'' is not a valid integer value");
    };
    ShowAndActivate(form);
    QTest::mouseClick(form->BtConsultar, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, AnsiString("'' is not a valid integer value."));
    EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Error);
    QTest::mouseClick(form->BtConsultar, Qt::LeftButton);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FormBehaviour, PrintAndTitleClicksReachTheirHandlers) {
    TFakeGridLink link(0, false);
    form->SetGridDataLink(&link);
    int prints = 0;
    std::vector<AnsiString> titles;
    form->Hooks.AdvGlowButton1Click = [&](TFormPrincipal&, QObject*) { ++prints; };
    form->Hooks.GradeTitleBtnClick = [&](TFormPrincipal&, QObject*, int, const AnsiString& f) {
        titles.push_back(f);
    };
    ShowAndActivate(form);
    QTest::mouseClick(form->AdvGlowButton1, Qt::LeftButton);
    EXPECT_EQ(prints, 1);
    form->Grade->ClickTitle(6); // closed dataset: not delivered
    EXPECT_TRUE(titles.empty());
    link.Open(3, 2);
    form->Grade->ClickTitle(6);
    EXPECT_EQ(titles, std::vector<AnsiString>{"USUARIO"});
    form->SetGridDataLink(nullptr);
}

TEST_F(FormBehaviour, CloseDisconnectsThenNotifiesTheHostAndFreesTheWindow) {
    std::vector<std::string> steps;
    form->Hooks.DisconnectDatabase = [&](TFormPrincipal&) { steps.push_back("disconnect"); };
    form->Hooks.NotifyHostClosed = [&](TFormPrincipal&) { steps.push_back("closed"); };
    ShowAndActivate(form);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(steps, (std::vector<std::string>{"disconnect", "closed"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(FormBehaviour, AFailingDisconnectKeepsTheWindowOpenAndTellsTheHostNothing) {
    int notices = 0;
    form->Hooks.DisconnectDatabase = [](TFormPrincipal&) { throw Exception("AIBOKV: falha"); };
    form->Hooks.NotifyHostClosed = [&](TFormPrincipal&) { ++notices; };
    ShowAndActivate(form);
    EXPECT_FALSE(form->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(notices, 0);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, AnsiString("AIBOKV: falha."));
}

} // namespace
