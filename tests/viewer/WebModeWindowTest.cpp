// The window in web-server mode against the reference web server over the same Firebird
// database: the grid shows what direct mode shows, in every packet form, compressed or not; a
// column sort re-orders the loaded rows without a request and the rows still alternate their
// colours by position. Also direct mode's failed sort, after which title clicks are ignored
// until the next Consultar.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <cstdio>
#include <fstream>
#include <thread>

#include "CountingBackend.h"
#include "FirebirdBackend.h"
#include "LinkedWindow.h"
#include "ViewerFixture.h"
#include "WebServer.h"
#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitWindow.h"
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/SystemColors.h"
#include "plugin/ModuleState.h"
#include "plugin/PluginShell.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/form/FormPrincipal.h"
#include "viewer/query/SortQuery.h"

extern "C" {
// The window's host procedures, called with the library id on opening and closing. They do nothing
// here, as these tests don't check those calls.
__attribute__((visibility("default"))) void SetLibOpen(int32_t) {}
__attribute__((visibility("default"))) void ResetLibOpen(int32_t) {}
}

namespace {

class WebModeWindow : public ::testing::Test, protected tvviewer::TLinkedWindowParts {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        db = tvviewer::MakeMovementDatabase();
        // These two are globals of the module and would otherwise carry over from the test before.
        SelectedProductCode = 0;
        LastSortField.clear();
        // The process id keeps test processes that run side by side from sharing a settings file.
        ini = ::testing::TempDir() + "/tv-webmode-" + std::to_string(getpid()) + ".ini";
        host.resize(1000, 600);
        ShowAndActivate(&host);
    }
    void TearDown() override {
        closeWindow();
        stopServer();
        std::remove(ini.c_str());
        unsetenv("OKV_INI");
    }

    void startServer(TPacketFormat format) {
        TServerOptions o;
        o.AllowedDatabases = {db->path()};
        o.EmbeddedWithoutPasswordCheck = true; // the test database is opened in-process as SYSDBA
        o.Format = format;
        o.LogRequests = false;
        server = std::make_unique<TReferenceWebServer>(o, backend);
        // Binding happens before the thread starts, so the port is already known when the settings
        // file is written.
        int port = server->Bind();
        serving = std::thread([this] { server->Serve(); });
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a window can read it.
        std::ofstream(ini)
            << "[General]\r\nWebServerActive=1\r\nWebServerShowWait=1\r\nURLBase=http://127.0.0.1:" << port
            << "\r\n";
        setenv("OKV_INI", ini.c_str(), 1);
    }
    void stopServer() {
        // Direct-mode tests never start a server, and a test may already have stopped its own
        // before TearDown calls this again.
        if (!server) return;
        server->Stop();
        // The thread uses the server object, so it must have ended before the object is destroyed.
        // Joining also leaves the thread member free for the next startServer.
        serving.join();
        server.reset();
    }
    void openWindow(bool webMode) {
        // Web-server mode relies on the file startServer wrote; only direct mode writes its own
        // here.
        if (!webMode) {
            std::ofstream(ini) << "[General]\r\nWebServerActive=0\r\n";
            setenv("OKV_INI", ini.c_str(), 1);
        }
        form = OpenPluginWindow("Movimento", static_cast<uintptr_t>(host.winId()), 5, db->path().c_str(),
                                "SYSDBA", "");
        ASSERT_FALSE(form.isNull());
        ASSERT_EQ(form->AIBOKV->WebServerMode(), webMode);
    }
    void consultar(const char* code) {
        // February to April takes in all six movements of 1001, including the two outside March.
        tvviewer::ClickConsultar(*form, QString::fromLatin1(code), QDate(2024, 2, 1), QDate(2024, 4, 30));
    }
    QColor cellColour(const QImage& image, int row, int column) const {
        // The cell's rectangle is in viewport coordinates but the image shows the whole grid,
        // hence the mapping. The pixel is near the top right corner of the cell.
        const QRect cell = form->Grade->visualRect(form->Grade->model()->index(row, column));
        return image.pixelColor(
            form->Grade->viewport()->mapTo(form->Grade, QPoint(cell.right() - 2, cell.top() + 1)));
    }

    std::unique_ptr<tvtest::TempDatabase> db;
    std::string ini;
    tvviewer::CountingBackend backend;
    std::unique_ptr<TReferenceWebServer> server;
    std::thread serving;
};

} // namespace

TEST_F(WebModeWindow, ShowsTheRowsOfDirectModeInEveryPacketFormCompressedOrNot) {
    openWindow(false);
    consultar("1001");
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    // Direct mode's rows and product line are the reference for the four web-server rounds below.
    const auto direct = cells();
    const AnsiString produto = form->eProduto->Caption();
    ASSERT_EQ(direct.size(), 6u);
    closeWindow();

    // The packet form is a server option fixed at construction, so each round starts a new server
    // and a new window.
    for (TPacketFormat format : {TPacketFormat::Xml, TPacketFormat::Binary}) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(format == TPacketFormat::Xml ? "XML" : "binary") +
                         (compressed ? ", compressed" : ""));
            startServer(format);
            openWindow(true);
            form->AIBOKV->LumoMultiTierProps().Compressed = compressed; // stored, not in the settings file
            // Counts are taken as differences because the backend outlives the rounds, and after
            // opening, so that nothing sent while opening is included.
            const int before = backend.Runs;
            const int shownBefore = waits.Shown;
            consultar("1001");
            ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
            EXPECT_EQ(backend.Runs - before, 2) << "the lookup and the movement list";
            EXPECT_EQ(waits.Shown - shownBefore, 2);
            // Each wait window that was shown must also have been closed again.
            EXPECT_EQ(waits.Open, 0);
            EXPECT_EQ(cells(), direct);
            EXPECT_EQ(form->eProduto->Caption(), produto);
            EXPECT_EQ(form->Qry_Consulta->RecNo(), 6) << "the last row is current";
            EXPECT_FALSE(form->Tra_Consulta->Active()) << "no transaction in web-server mode";
            closeWindow();
            stopServer();
        }
    }
}

TEST_F(WebModeWindow, ASortReordersTheLoadedRowsWithoutARequestAndColoursFollowPositions) {
    startServer(TPacketFormat::Binary);
    openWindow(true);
    consultar("1001");
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    // Taken after Consultar, so even one request made by the sorts would show as a difference.
    const int before = backend.Runs;
    form->Grade->ClickTitle(2); // Quantidade: ascending
    form->Grade->ClickTitle(2); // again: descending
    EXPECT_EQ(backend.Runs, before);
    EXPECT_TRUE(boxes.Boxes.empty());
    std::vector<QString> ids;
    // Column 2 is QUANTIDADE, which equals the movement's id, so the ids alone show the order.
    for (const auto& row : cells())
        ids.push_back(row[2]);
    EXPECT_EQ(ids, (std::vector<QString>{"6", "5", "4", "3", "2", "1"}));
    EXPECT_EQ(form->Qry_Consulta->RecNo(), 1) << "the first row of the new order is current";
    form->Grade->clearFocus();
    const QImage image = form->Grade->grab().toImage();
    // Sampling in the current column lets one helper check both the row colours and, in row 0, the
    // current cell's blue.
    const int current = form->Grade->currentIndex().column();
    // Row 0 is left out because its cell is the current one. Rows 2 and 4 are light grey, 1, 3 and
    // 5 white; row 1 now holds id 5, so the colour comes from the position and not from the
    // record.
    for (int row = 1; row < 6; ++row)
        EXPECT_EQ(cellColour(image, row, current), row % 2 == 0 ? SysColor(COLOR_3DLIGHT) : QColor(Qt::white))
            << "row " << row;
    EXPECT_EQ(cellColour(image, 0, current), QColor(0, 0, 0xFF));
}

TEST_F(WebModeWindow, AfterAFailedDirectSortTitleClicksAreIgnoredUntilTheNextConsultar) {
    openWindow(false);
    consultar("1001");
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    form->Grade->ClickTitle(0); // Data, ascending: fine
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    // Sort by a column number the statement does not have.
    SortQuery(*form->Qry_Consulta, "10");
    // The movement list selects nine columns, so position 10 is out of range and the statement
    // fails with one box.
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Title, "Informa\xE7\xE3o");
    // Searching backwards from position 0 is a test for the prefix only; the error text after it
    // is not compared.
    EXPECT_EQ(boxes.Boxes[0].Text.rfind("N\xE3o \xE9 poss\xEDvel ordenar por essa coluna: ", 0), 0u);
    EXPECT_FALSE(form->Qry_Consulta->Active());
    EXPECT_EQ(form->Grade->model()->rowCount(), 0);
    // Saved after the failed sort, so the comparison below shows the effect of the click alone.
    const AnsiString last = LastSortField;
    form->Grade->ClickTitle(1);
    EXPECT_EQ(boxes.Boxes.size(), 1u) << "no click reaches the handler while the query is closed";
    EXPECT_EQ(LastSortField, last);
    consultar("1001");
    EXPECT_EQ(form->Grade->model()->rowCount(), 6);
    // The same title that was ignored above now sorts, since Consultar has opened the query again.
    form->Grade->ClickTitle(1);
    EXPECT_EQ(LastSortField, "HORA");
}
