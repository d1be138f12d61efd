// The window's data side seen from inside: its components and their stored settings, the two
// statements as they are run, the module's product code, the order of closing, and what the
// report is given to print. The window is opened by the plug-in shell linked in, so its boxes and
// its report preview are recorded instead of shown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include "LinkedWindow.h"
#include "ViewerFixture.h"
#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/MessageBox.h"
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/SystemColors.h"
#include "plugin/ModuleState.h"
#include "plugin/PluginShell.h"
#include "support/firebird/EngineThreads.h"
#include "support/firebird/TempDatabase.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/form/DataSource.h"
#include "viewer/form/FormPrincipal.h"

namespace {

// What the host procedures saw: "open 5", and at the close whether AIBOKV was still connected.
std::vector<std::string> gHostCalls;
TFormPrincipal* gForm = nullptr;

} // namespace

extern "C" {
__attribute__((visibility("default"))) void SetLibOpen(int32_t id) {
    gHostCalls.push_back("open " + std::to_string(id));
}
__attribute__((visibility("default"))) void ResetLibOpen(int32_t id) {
    gHostCalls.push_back("closed " + std::to_string(id) +
                         (gForm && gForm->AIBOKV->Connected() ? " connected" : " disconnected"));
}
}

namespace {

class RecordingPreview : public report::IReportPreview {
public:
    std::vector<std::shared_ptr<const report::TPreparedReport>> Shown;
    void ShowModal(std::shared_ptr<const report::TPreparedReport> pages) override { Shown.push_back(pages); }
};

class WindowData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureQApplication();
        setenv("OKV_INI", "/nonexistent/OKV.ini", 1); // no settings file: direct mode
    }
    void SetUp() override {
        db = tvviewer::MakeMovementDatabase();
        SelectedProductCode = 0; // as the module loads
        LastSortField.clear();
        gHostCalls.clear();
        host.resize(1000, 600);
        ShowAndActivate(&host);
        form = OpenPluginWindow("Movimento", static_cast<uintptr_t>(host.winId()), 5, db->path().c_str(),
                                "SYSDBA", "");
        ASSERT_FALSE(form.isNull());
        gForm = form.data();
        form->Relatorio->SetPreview(&preview);
    }
    void TearDown() override {
        tvviewer::CloseWindow(form);
        gForm = nullptr;
    }

    void consultar(const char* code, QDate from = QDate(2024, 3, 1), QDate to = QDate(2024, 3, 31)) {
        tvviewer::ClickConsultar(*form, QString::fromLatin1(code), from, to);
    }
    void imprimir() { form->AdvGlowButton1->click(); }

    // Texts of the objects made from one template object, over all pages of the last preview.
    std::vector<std::u16string> printed(const char* object) const {
        std::vector<std::u16string> texts;
        const auto& pages = *preview.Shown.back();
        for (std::size_t p = 0; p < pages.PageCount(); ++p)
            for (const auto& o : pages.ObjectsNamed(p, object))
                texts.emplace_back(pages.Page(p)->TextOf(o));
        return texts;
    }
    std::u16string header() const {
        const auto texts = printed("Memo28");
        return texts.empty() ? u"<none>" : texts.front();
    }

    std::unique_ptr<tvtest::TempDatabase> db;
    RecordingMessageBoxes boxes;
    ScopedMessageBoxes guard{boxes};
    RecordingPreview preview;
    QWidget host;
    QPointer<TFormPrincipal> form;
};

TEST_F(WindowData, ComponentsCarryTheirStoredSettingsAndTheConnectionOfCallProc) {
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    {
        // As stored, before any connect reads the settings file.
        TFormPrincipal fresh;
        const TLumoIBDatabase& stored = *fresh.AIBOKV;
        EXPECT_EQ(stored.Name, "AIBOKV");
        EXPECT_FALSE(stored.Connected());
        EXPECT_FALSE(stored.LoginPrompt);
        EXPECT_EQ(stored.SQLDialect, 3);
        EXPECT_TRUE(stored.UseRegProps);
        EXPECT_FALSE(stored.AlwaysConnected);
        const TLumoMultiTierProps& props = stored.LumoMultiTierProps();
        EXPECT_FALSE(props.Active);
        EXPECT_EQ(props.WebServer, "iokvwebserver.dll");
        EXPECT_EQ(props.AltWebServer, "okvwebserver.exe");
        EXPECT_FALSE(props.Compressed);
        EXPECT_EQ(props.ProxyPort, 0);
        EXPECT_FALSE(props.UseProxy);
        EXPECT_TRUE(props.ShowWait);
    }
    // CallProc's steps 6 to 9; the connect read the (missing) settings file.
    TLumoIBDatabase& database = *form->AIBOKV;
    EXPECT_FALSE(database.LumoMultiTierProps().ShowWait);
    EXPECT_EQ(database.LumoMultiTierProps().WebServer, "iokvwebserver.dll");
    EXPECT_TRUE(database.Connected());
    EXPECT_EQ(database.DatabaseName, db->path());
    ASSERT_EQ(database.Params.Count(), 2);
    EXPECT_EQ(database.Params[0], "user_name=SYSDBA");
    EXPECT_EQ(database.Params[1], "password=");

    for (TLumoIBTransaction* t : {form->Tra_Geral.get(), form->Tra_Consulta.get()}) {
        EXPECT_EQ(t->DefaultDatabase(), &database);
        EXPECT_EQ(t->AutoStopAction, TAutoStopAction::saNone);
    }
    EXPECT_EQ(form->Qry_Geral->Transaction, form->Tra_Geral.get());
    EXPECT_EQ(form->Qry_Consulta->Transaction, form->Tra_Consulta.get());
    for (TLumoIBQuery* q : {form->Qry_Geral.get(), form->Qry_Consulta.get()}) {
        EXPECT_EQ(q->Database, &database);
        EXPECT_TRUE(q->ReadOnly);
        EXPECT_FALSE(q->Active());
    }
    EXPECT_EQ(form->Qry_Geral->SQL().Count(), 0);
    // The stored movement statement, with its one parameter of no type.
    ASSERT_EQ(form->Qry_Consulta->SQL().Count(), 3);
    EXPECT_EQ(form->Qry_Consulta->SQL()[1], "WHERE CODIGO = :xCODIGO");
    ASSERT_EQ(form->Qry_Consulta->Params.Count(), 1);
    EXPECT_EQ(form->Qry_Consulta->Params[0].Name, "xCODIGO");
    EXPECT_EQ(form->Qry_Consulta->Params[0].DataType, ftUnknown);
    EXPECT_EQ(form->Grade->DataLink(), form->Ds_Consulta.get());
}

TEST_F(WindowData, ConsultarRunsBothStatementsCharacterForCharacterWithTypedParameters) {
    consultar("1001", QDate(2024, 3, 10), QDate(2024, 3, 31));
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    const TStringList& lookup = form->Qry_Geral->SQL();
    ASSERT_EQ(lookup.Count(), 1);
    EXPECT_EQ(lookup[0].size(), 135u);
    EXPECT_EQ(lookup[0], "SELECT CODIGO, NOME, COR, TIPO FROM PRODUTOS WHERE CODIGO_REFERENCIA = :xCODIGO" +
                             std::string(11, ' ') + "AND (CODIGO = CODIGO_REFERENCIA)" +
                             std::string(13, ' '));
    const TStringList& movements = form->Qry_Consulta->SQL();
    ASSERT_EQ(movements.Count(), 1);
    EXPECT_EQ(movements[0].size(), 260u);
    EXPECT_EQ(movements[0],
              "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL," + std::string(9, ' ') +
                  "OPERACAO, ENDERECO, PROCESSO, USUARIO FROM MOV_PRODUTOS" + std::string(3, ' ') +
                  "WHERE (CODIGO = :xCODIGO) AND (DATA BETWEEN :xDATA1 AND :xDATA2) ORDER BY DATA, "
                  "HORA" +
                  std::string(46, ' '));

    const TParams& lp = form->Qry_Geral->Params;
    ASSERT_EQ(lp.Count(), 1);
    EXPECT_EQ(lp[0].DataType, ftInteger);
    EXPECT_EQ(lp[0].Value().AsInteger(), 1001);
    const TParams& mp = form->Qry_Consulta->Params;
    ASSERT_EQ(mp.Count(), 3);
    EXPECT_EQ(mp[0].DataType, ftInteger);
    EXPECT_EQ(mp[1].DataType, ftDateTime);
    EXPECT_EQ(mp[2].DataType, ftDateTime);
    EXPECT_DOUBLE_EQ(mp[1].Value().AsDouble(), form->D1->Value());
    EXPECT_DOUBLE_EQ(mp[2].Value().AsDouble(), form->D2->Value());
    EXPECT_NE(form->D2->Value(), EncodeDate(2024, 3, 31)) << "the picker keeps its time of day";

    EXPECT_TRUE(form->Qry_Geral->Active()) << "the lookup stays open on its row";
    EXPECT_EQ(form->Qry_Geral->RecordCount(), 1);
    EXPECT_EQ(form->Qry_Consulta->RecordCount(), 3);
    EXPECT_EQ(form->Qry_Consulta->RecNo(), 3) << "the last row is current";
    EXPECT_FALSE(form->Tra_Consulta->Active()) << "committed after reading";
    EXPECT_EQ(SelectedProductCode, 1001);
}

// The module's product code changes only when a lookup succeeds; a code that is no number stops
// the click before any query runs.
TEST_F(WindowData, SelectedProductCodeFollowsSuccessfulLookupsOnly) {
    consultar("1003");
    EXPECT_EQ(SelectedProductCode, 0);
    consultar("1002");
    EXPECT_EQ(SelectedProductCode, 1002);
    consultar("9999");
    EXPECT_EQ(SelectedProductCode, 1002);
    EXPECT_EQ(form->Qry_Consulta->RecordCount(), 1) << "still 1002's movement";

    boxes.Boxes.clear();
    consultar("");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "'' is not a valid integer value.");
    EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Error);
    EXPECT_FALSE(form->Qry_Geral->Active()) << "closed before the conversion";
    EXPECT_TRUE(form->Qry_Consulta->Active());
    EXPECT_EQ(SelectedProductCode, 1002);
    EXPECT_EQ(form->eProduto->Caption(), "Ch\xE1  ");
}

TEST_F(WindowData, ClosingDisconnectsBeforeTheHostIsTold) {
    consultar("1001");
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"open 5", "closed 5 disconnected"}));
}

// The server kills the window's attachment while Tra_Consulta is still open, as a failed
// statement leaves it: the window closes without a crash and the host is told.
TEST_F(WindowData, ClosesAfterTheServerKilledItsAttachment) {
    consultar("1001");
    form->Tra_Consulta->SetActive(true);
    const size_t threads = tvtest::ThreadCount();
    tvtest::ExecSql(db->path(), "SYSDBA", "",
                    "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"open 5", "closed 5 disconnected"}));
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    tvtest::WaitForThreadsToEnd(threads);
}

// The report's product line and rows: after a failed first lookup, after a good one, and after a
// failed one that followed it; each click prepares fresh pages from the rows of that moment. The
// line names the product whose rows are printed, whatever code the box holds.
TEST_F(WindowData, ImprimirPrintsTheHeaderLineAndTheListedRows) {
    consultar("1003");
    imprimir();
    ASSERT_EQ(preview.Shown.size(), 1u);
    EXPECT_EQ(header(), u"0 -   -  ") << "the rows listed are those of product code 0";
    EXPECT_EQ(printed("Memo14"), std::vector<std::u16string>{u"7"}) << "the movement of product code 0";
    EXPECT_EQ(preview.Shown.back()->PageCount(), 1u);

    consultar("1001");
    imprimir();
    ASSERT_EQ(preview.Shown.size(), 2u);
    EXPECT_EQ(header(), u"1001 - Caf\u00E9 [Especial]  Preto - Gr\u00E3o") << "brackets printed as they are";
    EXPECT_EQ(printed("Memo14"), (std::vector<std::u16string>{u"1", u"3", u"2", u"4"}));
    EXPECT_EQ(printed("Memo19").front(), u"10.0.0.1");
    EXPECT_EQ(form->Qry_Consulta->RecNo(), 4) << "printing leaves the current row alone";
    EXPECT_EQ(preview.Shown.back()->FileName, "1001_2024-03-01_2024-03-31") << "the name its exports suggest";

    consultar("1003", QDate(2024, 3, 10), QDate(2024, 3, 10));
    imprimir();
    ASSERT_EQ(preview.Shown.size(), 3u);
    EXPECT_NE(preview.Shown[2], preview.Shown[1]);
    EXPECT_EQ(header(), u"1001 - Caf\u00E9 [Especial]  Preto - Gr\u00E3o") << "1001's rows, not 1003's";
    EXPECT_EQ(printed("Memo14"), (std::vector<std::u16string>{u"3", u"2"})) << "1001's rows of that day";
    EXPECT_EQ(form->eCodigo->text(), QStringLiteral("1003")) << "the box keeps the code typed";
    EXPECT_EQ(boxes.Boxes.size(), 2u) << "the two not-found boxes only";

    // A code typed without Consultar changes nothing on paper either.
    form->eCodigo->setText(QStringLiteral("9999"));
    imprimir();
    EXPECT_EQ(header(), u"1001 - Caf\u00E9 [Especial]  Preto - Gr\u00E3o");
}

// Two windows of one module, each in its own host window: A finds 1001, B finds 1002, A looks up
// a code that does not exist. A's grid, labels and printed product line all stay with 1001, and
// B's with 1002; a title click in one does not turn the other's next click into a descending
// sort. A window opened later starts from the values written last, as the only window would.
TEST_F(WindowData, TwoWindowsKeepTheirOwnProductAndSortAndALaterOneStartsFromTheLastWritten) {
    QWidget host2;
    host2.resize(1000, 600);
    ShowAndActivate(&host2);
    QPointer<TFormPrincipal> b(OpenPluginWindow("Movimento", static_cast<uintptr_t>(host2.winId()), 6,
                                                db->path().c_str(), "SYSDBA", ""));
    ASSERT_FALSE(b.isNull());
    RecordingPreview previewB;
    b->Relatorio->SetPreview(&previewB);

    consultar("1001");
    tvviewer::ClickConsultar(*b, QStringLiteral("1002"), QDate(2024, 3, 1), QDate(2024, 3, 31));
    consultar("9999");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Produto n\xE3o encontrado");
    EXPECT_EQ(form->SelectedProductCode(), 1001);
    EXPECT_EQ(form->eProduto->Caption(), "Caf\xE9 [Especial]  Preto");
    EXPECT_EQ(form->eTipo->Caption(), "Gr\xE3o");
    imprimir();
    EXPECT_EQ(header(), u"1001 - Caf\u00E9 [Especial]  Preto - Gr\u00E3o");
    EXPECT_EQ(printed("Memo14"), (std::vector<std::u16string>{u"1", u"3", u"2", u"4"})) << "1001's rows";
    std::vector<QString> listed;
    for (const auto& row : tvviewer::GridCells(*form->Grade->model()))
        listed.push_back(row[2]);
    EXPECT_EQ(listed, (std::vector<QString>{"1", "3", "2", "4"})) << "the grid lists 1001's rows too";

    b->AdvGlowButton1->click();
    ASSERT_EQ(previewB.Shown.size(), 1u);
    const auto& pagesB = *previewB.Shown.back();
    EXPECT_EQ(pagesB.Page(0)->TextOf(pagesB.ObjectsNamed(0, "Memo28").front()), u"1002 - Ch\u00E1   - Folha");
    EXPECT_EQ(b->SelectedProductCode(), 1002);

    form->Grade->ClickTitle(4); // A: ascending by ESTOQUE_ATUAL
    b->Grade->ClickTitle(4);    // B's first click on it: ascending as well
    EXPECT_EQ(b->Qry_Consulta->SQL().Text().find("Desc"), std::string::npos) << b->Qry_Consulta->SQL().Text();
    EXPECT_EQ(LastSortField, "ESTOQUE_ATUAL") << "the module keeps the value written last";

    // B closes, then A; a new window lists the product found last when its lookup fails.
    tvviewer::CloseWindow(b);
    tvviewer::CloseWindow(form);
    form = OpenPluginWindow("Movimento", static_cast<uintptr_t>(host.winId()), 5, db->path().c_str(),
                            "SYSDBA", "");
    ASSERT_FALSE(form.isNull());
    gForm = form.data();
    consultar("9999");
    EXPECT_EQ(form->SelectedProductCode(), 1002);
    EXPECT_EQ(form->Qry_Consulta->RecordCount(), 1) << "1002's movement";
}

// A title click re-sorts the list, the report prints it in that order, and the rows are coloured
// by their new positions.
TEST_F(WindowData, TitleClicksSortTheListAndTheReportPrintsItSorted) {
    consultar("1001");
    form->Grade->ClickTitle(4); // ESTOQUE_ATUAL, 100 + 2 * id: ascending
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    EXPECT_EQ(LastSortField, "ESTOQUE_ATUAL");
    imprimir();
    EXPECT_EQ(printed("Memo14"), (std::vector<std::u16string>{u"1", u"2", u"3", u"4"}));
    form->Grade->ClickTitle(4); // the same title again: descending
    EXPECT_EQ(LastSortField, "");
    imprimir();
    EXPECT_EQ(printed("Memo14"), (std::vector<std::u16string>{u"4", u"3", u"2", u"1"}));
    ASSERT_EQ(form->Grade->model()->rowCount(), 4);
    EXPECT_EQ(form->Grade->model()->data(form->Grade->model()->index(0, 2)).toString(), QStringLiteral("4"));
    TCellFont font;
    QColor background;
    form->Ds_Consulta->PaintRow(0);
    form->GradeGetCellParams(form->Grade, "DATA", font, background, false);
    EXPECT_EQ(background, SysColor(COLOR_3DLIGHT));
    form->Ds_Consulta->PaintRow(1);
    form->GradeGetCellParams(form->Grade, "DATA", font, background, false);
    EXPECT_EQ(background, QColor(0xFF, 0xFF, 0xFF));
    form->Ds_Consulta->EndPaint();
    EXPECT_TRUE(boxes.Boxes.empty());
}

// Ds_Consulta: the grid's texts come from the dataset's rows, the painted row is the record
// number while painting, and the real current row comes back afterwards.
TEST_F(WindowData, DataSourceGivesTheDatasetsTextsAndThePaintedRow) {
    consultar("1001");
    TDataSource& link = *form->Ds_Consulta;
    ASSERT_EQ(link.RecordCount(), 4);
    EXPECT_EQ(link.CurrentRow(), 3);
    EXPECT_EQ(link.DisplayText(1, "quantidade"), "3");
    EXPECT_EQ(link.DisplayText(0, "ENDERECO"), "10.0.0.1");
    EXPECT_EQ(link.DisplayText(0, "NOPE"), "");
    EXPECT_EQ(link.DisplayText(9, "DATA"), "");
    EXPECT_EQ(link.FieldAlignment("QUANTIDADE"), Qt::AlignRight);
    EXPECT_EQ(link.FieldAlignment("OPERACAO"), Qt::AlignLeft);
    link.PaintRow(1);
    EXPECT_EQ(link.RecNo(), 2);
    EXPECT_EQ(form->Qry_Consulta->FieldByName("QUANTIDADE").AsInteger(), 3);
    EXPECT_EQ(link.CurrentRow(), 3);
    link.EndPaint();
    EXPECT_EQ(link.RecNo(), 4);
    link.SetCurrentRow(0);
    EXPECT_EQ(form->Qry_Consulta->RecNo(), 1);
    EXPECT_EQ(form->Grade->CurrentRow(), 0) << "the grid follows the dataset";
    form->Qry_Consulta->Close();
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(link.RecordCount(), 0);
    EXPECT_EQ(link.CurrentRow(), -1);
    EXPECT_EQ(link.RecNo(), 0);
    EXPECT_EQ(form->Grade->model()->rowCount(), 0);
    EXPECT_EQ(link.FieldDisplayWidth("USUARIO"), 20) << "the designed size while closed";
}

} // namespace
