// The preview window, shown offscreen without its modal loop: page navigation, zoom and fit,
// find, and painting the pages in view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScreen>

#include <functional>
#include <new>
#include <stdexcept>

#include "ReportTestSupport.h"
#include "platform/core/Exception.h"
#include "platform/report/PreviewWindow.h"
#include "platform/ui/MessageBox.h"
#include "viewer/report/MovementReportTemplate.h"

using namespace report;
using namespace report_test;

namespace {

class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Rows = MovementRows(500);
        Rows->Rows()[300][6] = "Zacarias";
        Relatorio = movement_report::CreateRelatorio();
        Relatorio->FindDataLink("frxDBDataset1")->Source = Rows.get();
        MakeHeadless(*Relatorio, Preview);
        ASSERT_TRUE(Relatorio->PrepareReport());
        Window = std::make_unique<TReportPreviewWindow>(Relatorio->PreparedPages());
        Window->resize(1000, 800);
        Window->show();
        QApplication::processEvents();
    }

    std::unique_ptr<TFakeRows> Rows;
    std::unique_ptr<TReport> Relatorio;
    TRecordingPreview Preview;
    std::unique_ptr<TReportPreviewWindow> Window;
};

TEST_F(PreviewWindowTest, NavigatesZoomsAndFinds) {
    auto* view = Window->PageView();
    EXPECT_DOUBLE_EQ(view->Zoom(), 1.0);
    EXPECT_EQ(view->CurrentPage(), 0);
    view->ShowPage(5);
    EXPECT_EQ(view->CurrentPage(), 5);
    view->ShowPage(1000); // past the end: the last page
    EXPECT_EQ(view->CurrentPage(), static_cast<int>(Relatorio->PreparedPages()->PageCount()) - 1);
    view->SetZoom(view->FitPageZoom());
    EXPECT_LT(view->Zoom(), 1.0);
    view->SetZoom(100); // kept within bounds
    EXPECT_LE(view->Zoom(), 8.0);
    view->SetZoom(1.0);

    auto* outline = Window->findChild<QListView*>(QStringLiteral("outline"));
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->model()->rowCount(), static_cast<int>(Relatorio->PreparedPages()->PageCount()));

    // Row 300 is on page 1 + (300 - 49) / 52 + 1 = 6 (index 5).
    EXPECT_TRUE(Window->FindNext(QStringLiteral("zacarias")));
    EXPECT_EQ(view->CurrentPage(), 5);
    EXPECT_TRUE(Window->FindNext(QStringLiteral("Zacarias"))); // wraps round to the same one
    EXPECT_EQ(view->CurrentPage(), 5);
    EXPECT_FALSE(Window->FindNext(QStringLiteral("nowhere")));
    EXPECT_FALSE(Window->FindNext(QString()));
}

TEST_F(PreviewWindowTest, PaintsThePageInViewAtItsRealSize) {
    auto* view = Window->PageView();
    view->ShowPage(0);
    const QImage shot = view->viewport()->grab().toImage();
    // Grey around the page, white page, the grey title strip at the top of the first page.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(0x80, 0x80, 0x80));
    const int left = (shot.width() - static_cast<int>(Relatorio->PreparedPages()->PageWidth)) / 2;
    EXPECT_EQ(shot.pixelColor(left + 10, 12 + 10), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(left + 42, 12 + 40), QColor(0x80, 0x80, 0x80));
}

} // namespace

namespace {

// Every command of the preview runs guarded: whatever it throws ends in one error box, and
// nothing reaches the event loop (where it would end the program).
TEST(PreviewCommand, EveryErrorEndsInTheErrorBox) {
    struct Case {
        const char* Name;
        std::function<void()> Throw;
        const char* Box; // nullptr: no box
    };
    const Case cases[] = {
        {"none", [] {}, nullptr},
        {"ours", [] { throw Exception("N\xE3o foi poss\xEDvel gravar"); }, "N\xE3o foi poss\xEDvel gravar"},
        {"out of memory", [] { throw std::bad_alloc(); },
         "Mem\xF3ria insuficiente para concluir a opera\xE7\xE3o."},
        {"standard", [] { throw std::runtime_error("disco cheio"); }, "Erro: disco cheio"},
        {"anything", [] { throw 42; }, "Erro desconhecido."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RecordingMessageBoxes boxes;
        ScopedMessageBoxes guard(boxes);
        EXPECT_NO_THROW(RunPreviewCommand(c.Throw));
        if (!c.Box) {
            EXPECT_TRUE(boxes.Boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Text, AnsiString(c.Box));
        EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Error);
    }
}

// Opened maximised as the viewer opens it, the preview restores to three quarters of the screen's
// available area.
TEST(PreviewSize, RestoresToAUsableSize) {
    TReportPreviewWindow window(nullptr);
    const QSize available = window.screen()->availableGeometry().size();
    const QSize expected(available.width() * 3 / 4, available.height() * 3 / 4);
    EXPECT_EQ(window.size(), expected);
    window.setWindowState(Qt::WindowMaximized);
    window.show();
    QApplication::processEvents();
    window.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), expected);
    EXPECT_GE(window.width(), 600);
    EXPECT_GE(window.height(), 400);
}

} // namespace
