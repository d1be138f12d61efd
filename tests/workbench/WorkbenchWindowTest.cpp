// The workbench on a window of its own (the list loaded straight into Qry_Consulta): entries
// enabled only while the list is open, Copiar and Ctrl+C, the save dialogs' suggestion and the
// question before replacing, a failed export in a clear box, Conferir estoque moving the grid
// to a break, the chart saved as PNG, the stock card in the preview, long work's progress
// and cancelling; the exports under Brazilian Portuguese read back by openpyxl and Python's csv.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "data/LumoIBQuery.h"
#include "platform/core/FormatSettings.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressDialog.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/Label.h"
#include "stockcard/MovementFixture.h"
#include "support/common/ScopedLocale.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/form/FormPrincipal.h"
#include "viewer/query/MovementStatements.h"
#include "viewer/workbench/StockAuditDialog.h"
#include "viewer/workbench/StockChartDialog.h"
#include "viewer/workbench/Workbench.h"
#include "viewer/workbench/WorkbenchUi.h"
#include "workbench/StockRows.h"

namespace {

// Keeps the pages instead of opening a window. ShowModal returns at once, so the test goes on, and
// the shared pointer keeps the pages alive for its checks.
class RecordingPreview : public report::IReportPreview {
public:
    std::vector<std::shared_ptr<const report::TPreparedReport>> Shown;
    void ShowModal(std::shared_ptr<const report::TPreparedReport> pages) override { Shown.push_back(pages); }
};

// Tabs between the fields and CR LF at the end, the same form as each copied row.
const QString kTitles =
    QStringLiteral("Data\tHora\tQuantidade\tEst. Anterior\tEst. Atual\tOpera\u00E7\u00E3o\tUsu\u00E1rio\t"
                   "Endere\u00E7o IP\tProcesso\r\n");

class Workbench : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        SavedFormat = FormatSettings();
        FormatSettings() = TFormatSettings{};
        form = new TFormPrincipal(nullptr);
        InstallWorkbench(*form);
        // Entries added twice would break the count of nine in EntriesFollowTheListBeingOpen.
        InstallWorkbench(*form); // once only
        bench = WorkbenchOf(*form);
        // A fatal failure here skips the test's body, which uses bench without checking it;
        // TearDown still runs.
        ASSERT_NE(bench, nullptr);
        bench->StockCardPreview = &preview;
        form->resize(900, 500);
        form->show();
        Pump();
    }
    void TearDown() override {
        // The form goes first, while the recorders it may still reach are alive: they are members,
        // destroyed after TearDown.
        delete form;
        FormatSettings() = SavedFormat;
    }
    // The list as Consultar leaves it for product 1001 in March 2024, its last row current.
    void load() {
        form->eProduto->SetCaption("Caf\xE9 [Especial]  Preto");
        form->eTipo->SetCaption("Gr\xE3o");
        TLumoIBQuery& q = *form->Qry_Consulta;
        // The query is not run: the statement and its parameters are set and the rows loaded
        // directly. Product code and period are given only as parameters here, so the file names
        // and headings expected below depend on them.
        q.SQL().SetText(kMovementStatement);
        q.ParamByName("xCodigo").SetAsInteger(1001);
        q.ParamByName("xData1").SetAsDateTime(EncodeDate(2024, 3, 1));
        q.ParamByName("xData2").SetAsDateTime(EncodeDate(2024, 3, 31));
        q.LoadPacket(workbench_test::StockRows());
        // Leaves movement 5 current, the last in stored order, not the last by date.
        q.Last();
        Pump();
    }
    // The entries without the menu's two separators, for checks that apply to all seven.
    std::vector<QAction*> entries() const {
        return {bench->Copiar,          bench->CopiarTudo,     bench->ExportarExcel, bench->ExportarCsv,
                bench->ConferirEstoque, bench->GraficoEstoque, bench->FichaEstoque};
    }

    TFormatSettings SavedFormat;
    TFormPrincipal* form = nullptr;
    TWorkbench* bench = nullptr;
    RecordingWorkbenchUi ui;
    ScopedWorkbenchUi scopedUi{ui};
    RecordingFileDialogs files;
    ScopedFileDialogs scopedFiles{files};
    RecordingMessageBoxes boxes;
    ScopedMessageBoxes scopedBoxes{boxes};
    RecordingPreview preview;
    QTemporaryDir dir;
};

TEST_F(Workbench, EntriesFollowTheListBeingOpen) {
    ASSERT_EQ(bench->Menu()->actions().size(), 13); // ten entries, three separators
    for (QAction* a : entries())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    load();
    for (QAction* a : entries())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_EQ(bench->ExportarExcel->text(), QStringLiteral("Exportar para Excel\u2026"));
    form->Qry_Consulta->Close();
    for (QAction* a : entries())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // Ctrl+C with the list closed copies nothing.
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(form->Grade, &copy);
    EXPECT_TRUE(ui.Clipboard.isEmpty());
}

TEST_F(Workbench, CopiesTheCurrentRowOrEveryRowWithTitles) {
    load();
    // The current row is the last one stored: movement 5, 15/03 12:00.
    bench->Copiar->trigger();
    EXPECT_EQ(ui.Clipboard,
              kTitles +
                  QStringLiteral("15/03/2024\t12:00:00\t-7\t120\t110\tVEN\tMARIA\t10.0.0.5\tVenda 5\r\n"));

    ui.Clipboard.clear();
    // Movement 3 is the first row stored, so the copied row shows that Ctrl+C follows the current
    // row.
    form->Qry_Consulta->First();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(form->Grade, &copy);
    EXPECT_EQ(ui.Clipboard,
              kTitles +
                  QStringLiteral("05/03/2024\t10:00:00\t-20\t105\t85\tVEN\tMARIA\t10.0.0.3\tVenda 3\r\n"));

    bench->CopiarTudo->trigger();
    const QStringList lines = ui.Clipboard.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 8); // titles, six rows, the empty piece after the last line end
    // In the list's order (the stored one: movements 3, 1, 6, 4, 2, 5).
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("10/03/2024\t11:00:00\t30\t90\t120\tENT\tJOAO\t")));
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("Compra 4")));
    // The long process stays one field of one line.
    EXPECT_TRUE(lines[3].endsWith(QString::fromLatin1(workbench_test::kLongProcesso)));
}

TEST_F(Workbench, SaveDialogsSuggestProductAndPeriodAndAskBeforeReplacing) {
    load();
    const QString target = dir.filePath(QStringLiteral("movimentos.csv"));
    files.Answer = target;
    bench->ExportarCsv->trigger();
    ASSERT_EQ(files.Suggested.size(), 1u);
    EXPECT_EQ(files.Suggested[0], QDir::home().filePath(QStringLiteral("1001_2024-03-01_2024-03-31.csv")));
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_TRUE(files.Replaced.empty());
    EXPECT_TRUE(boxes.Boxes.empty());

    // The file exists now: asked first, kept when the answer is no.
    QFile::remove(target);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("antigo");
    old.close();
    bench->ExportarCsv->trigger();
    EXPECT_EQ(files.Replaced, std::vector<QString>{target});
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("antigo"));
    kept.close();
    files.Replace = true;
    bench->ExportarCsv->trigger();
    QFile replaced(target);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_NE(replaced.readAll(), QByteArray("antigo"));

    // A name without an extension gets the format's.
    files.Answer = dir.filePath(QStringLiteral("planilha"));
    bench->ExportarExcel->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("planilha.xlsx"))));
    EXPECT_TRUE(files.Suggested.back().endsWith(QStringLiteral(".xlsx")));
    // One with another extension too (the file is a workbook); the format's own in any case stays.
    files.Answer = dir.filePath(QStringLiteral("planilha.csv"));
    bench->ExportarExcel->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("planilha.csv.xlsx"))));
    files.Answer = dir.filePath(QStringLiteral("outra.XLSX"));
    bench->ExportarExcel->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("outra.XLSX"))));

    // Cancelled: nothing is written.
    files.Answer.clear();
    const auto before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    bench->ExportarCsv->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
}

TEST_F(Workbench, AnUnwritableTargetGetsAClearBox) {
    load();
    for (QAction* a : {bench->ExportarCsv, bench->ExportarExcel}) {
        boxes.Boxes.clear();
        files.Answer = dir.filePath(QStringLiteral("nao/existe/saida"));
        a->trigger();
        ASSERT_EQ(boxes.Boxes.size(), 1u) << a->text().toStdString();
        EXPECT_EQ(boxes.Boxes[0].Title, "Erro");
        EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Error);
        EXPECT_NE(boxes.Boxes[0].Text.find("nao/existe/saida"), std::string::npos) << boxes.Boxes[0].Text;
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A clerk's desktop: the C library's whole locale is pt_BR (as QApplication sets it from LANG), and
// the regional settings are Brazil's. The workbook keeps its numbers in the C form (a decimal comma
// in a time or a width makes it unreadable), the CSV keeps the regional form on purpose, and a
// failure's system text keeps its accents.
TEST_F(Workbench, ExportsUnderBrazilianPortugueseReadBackWithRealReaders) {
    const tvtest::ScopedLocale brazil;
    ASSERT_TRUE(brazil.Ok()) << brazil.Missing();
    FormatSettings() = FormatSettingsFromLocale(tvtest::kBrazilianLocale);
    load();
    // What a Python script prints about a file.
    auto python = [&](const char* script, const QString& file) {
        const QString path = dir.filePath(QStringLiteral("read.py"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(script);
        out.close();
        return stockcard_test::CommandOutput("/usr/bin/python3 '" + path.toStdString() + "' '" +
                                             file.toStdString() + "'");
    };

    const QString xlsx = dir.filePath(QStringLiteral("movimentos.xlsx"));
    files.Answer = xlsx;
    bench->ExportarExcel->trigger();
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    const char* readXlsx = R"(
import re, sys, zipfile, openpyxl
book = zipfile.ZipFile(sys.argv[1])
print("commas:" + ",".join(n for n in book.namelist()
                         if re.search(rb'<v>[^<]*,|width="[^"]*,', book.read(n))))
ws = openpyxl.load_workbook(sys.argv[1])["Movimentos"]
print(ws["A2"].value, ws["B2"].value, ws["C2"].value, ws["A2"].number_format, ws["B2"].number_format)
print("widths:" + ",".join("%g" % ws.column_dimensions[c].width for c in "ABC"))
)";
    EXPECT_EQ(
        python(readXlsx, xlsx),
        "commas:\n2024-03-05 00:00:00 10:00:00 -20 dd/mm/yyyy hh:mm:ss\nwidths:12.7109,10.7109,14.7109\n");

    const QString csv = dir.filePath(QStringLiteral("movimentos.csv"));
    files.Answer = csv;
    bench->ExportarCsv->trigger();
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    const char* readCsv = R"(
import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline=""), delimiter=";"))
print(len(rows))
print("|".join(rows[0]))
print("|".join(rows[1]))
)";
    EXPECT_EQ(python(readCsv, csv),
              "7\nData|Hora|Quantidade|Est. Anterior|Est. Atual|Opera\xC3\xA7\xC3\xA3o|Usu\xC3\xA1rio|"
              "Endere\xC3\xA7o IP|Processo\n05/03/2024|10:00:00|-20|105|85|VEN|MARIA|10.0.0.3|Venda 3\n");

    // strerror's Portuguese, in the locale's UTF-8, reaches the box as the same letters.
    files.Answer = dir.filePath(QStringLiteral("nao/existe/saida.xlsx"));
    bench->ExportarExcel->trigger();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_NE(boxes.Boxes[0].Text.find("Arquivo ou diret\xF3rio inexistente"), std::string::npos)
        << boxes.Boxes[0].Text;
}

TEST_F(Workbench, ConferirEstoqueListsTheBreaksAndMovesTheGridToOne) {
    load();
    QString summary;
    // Runs while the dialog is open, in place of the user. An ASSERT in it leaves only this
    // function, so what matters later is copied out and checked again after the trigger.
    ui.OnExec = [&](QDialog& d) {
        auto* dialog = dynamic_cast<TStockAuditDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        summary = dialog->SummaryText();
        ASSERT_EQ(dialog->Breaks()->model()->rowCount(), 2);
        EXPECT_EQ(dialog->Breaks()->model()->index(0, 0).data().toString(), QStringLiteral("10/03/2024"));
        // Column 3 holds the stock expected from the movement before, 85, and column 4 the stock
        // found, 90.
        EXPECT_EQ(dialog->Breaks()->model()->index(0, 3).data().toString(), QStringLiteral("85"));
        EXPECT_EQ(dialog->Breaks()->model()->index(0, 4).data().toString(), QStringLiteral("90"));
        QImage shot(d.size(), QImage::Format_ARGB32);
        d.render(&shot);
        // A picture to look at, written to the system's temporary folder; no check reads it.
        shot.save(QDir::temp().filePath(QStringLiteral("tv-conferir-estoque.png")));
        // Breaks count from 0, in date order: 0 is movement 4 and 1 is movement 5.
        dialog->PickBreak(1); // the arithmetic break: movement 5
    };
    // load() leaves movement 5 current, which is the very row picked below. Without this step the
    // last two checks would pass even if the grid never moved.
    form->Qry_Consulta->First();
    bench->ConferirEstoque->trigger();
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_TRUE(summary.contains(QStringLiteral("Saldo inicial: 100")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Total de entradas: 55")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Total de sa\u00EDdas: 35")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Saldo final: 125")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Quebras: 2")));
    // -7 occurs in one row alone, so the quantity identifies movement 5.
    EXPECT_EQ(form->Qry_Consulta->FieldByName("QUANTIDADE").AsInteger(), -7);
    // RecNo counts from 1 and the grid's rows from 0: movement 5, stored sixth, is record 6 and
    // row 5.
    EXPECT_EQ(form->Grade->CurrentRow(), form->Qry_Consulta->RecNo() - 1);
}

TEST_F(Workbench, TheChartIsShownAndSavedAsPng) {
    load();
    const QString png = dir.filePath(QStringLiteral("grafico.png"));
    files.Answer = png;
    ui.OnExec = [&](QDialog& d) {
        auto* dialog = dynamic_cast<TStockChartDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        Pump();
        d.findChild<QPushButton*>(QStringLiteral("SalvarPng"))->click();
        QImage shot(d.size(), QImage::Format_ARGB32);
        d.render(&shot);
        shot.save(QDir::temp().filePath(QStringLiteral("tv-grafico-estoque.png")));
    };
    bench->GraficoEstoque->trigger();
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    ASSERT_EQ(files.Suggested.size(), 1u);
    EXPECT_EQ(files.Suggested[0], QDir::home().filePath(QStringLiteral("1001_2024-03-01_2024-03-31.png")));
    QImage saved(png);
    EXPECT_FALSE(saved.isNull());
    EXPECT_GT(saved.width(), 400);
}

TEST_F(Workbench, TheStockCardGoesToThePreview) {
    load();
    bench->FichaEstoque->trigger();
    ASSERT_EQ(preview.Shown.size(), 1u);
    const auto& pages = *preview.Shown[0];
    ASSERT_EQ(pages.PageCount(), 1u);
    const auto page = pages.Page(0);
    const auto period = pages.ObjectsNamed(0, "Periodo").at(0);
    EXPECT_EQ(QString::fromStdU16String(std::u16string(page->TextOf(period))),
              QStringLiteral("De: 01/03/2024    At\u00E9: 31/03/2024"));
    const auto product = pages.ObjectsNamed(0, "Produto").at(0);
    EXPECT_EQ(QString::fromStdU16String(std::u16string(page->TextOf(product))),
              QStringLiteral("1001 - Caf\u00E9 [Especial]  Preto - Gr\u00E3o"));
    EXPECT_TRUE(boxes.Boxes.empty());

    // The preview's exports suggest the product and period and add the type's extension.
    EXPECT_EQ(pages.FileName, "1001_2024-03-01_2024-03-31");
    report::TReportPreviewWindow window(preview.Shown[0]);
    auto exportAs = [&](const QString& text) {
        for (QAction* a : window.findChildren<QAction*>())
            if (a->text() == text) return a->trigger();
        ADD_FAILURE() << "no entry " << text.toStdString();
    };
    files.Answer = dir.filePath(QStringLiteral("ficha"));
    exportAs(QStringLiteral("PDF..."));
    exportAs(QStringLiteral("Imagem PNG..."));
    EXPECT_EQ(files.Suggested, (std::vector<QString>{
                                   QDir::home().filePath(QStringLiteral("1001_2024-03-01_2024-03-31.pdf")),
                                   QDir::home().filePath(QStringLiteral("1001_2024-03-01_2024-03-31.png")),
                               }));
    QFile pdf(dir.filePath(QStringLiteral("ficha.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ficha.png"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ficha"))));
    EXPECT_TRUE(boxes.Boxes.empty());

    // The PDF and CSV exports count pages and can be cancelled: no file then, and no box.
    RecordingProgressDialog progress;
    ScopedProgressDialog scopedProgress{progress};
    progress.CancelAt = 0;
    files.Answer = dir.filePath(QStringLiteral("cancelada"));
    exportAs(QStringLiteral("PDF..."));
    exportAs(QStringLiteral("CSV..."));
    ASSERT_EQ(progress.Runs.size(), 2u);
    EXPECT_EQ(progress.Runs[0].Unit, QStringLiteral("p\u00E1ginas"));
    EXPECT_TRUE(progress.Runs[0].Cancelled && progress.Runs[1].Cancelled);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cancelada.pdf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cancelada.csv"))));
    EXPECT_TRUE(boxes.Boxes.empty());
}

// Long work shows the rows done and can be cancelled: an export then leaves no file (and an
// older one whole), the Ficha and the chart show nothing, and the list stays as it was.
TEST_F(Workbench, LongWorkShowsProgressAndCancellingLeavesNothing) {
    load();
    TLumoIBQuery& q = *form->Qry_Consulta;
    const uint32_t total = 20000;
    q.LoadPacket(workbench_test::ManyStockRows(total));
    q.SetIndexFieldNames("QUANTIDADE");
    q.SetRecNo(1234);
    Pump();
    const auto listAsItWas = [&, recNo = q.RecNo(), quantity = q.FieldByName("QUANTIDADE").AsInteger()] {
        EXPECT_EQ(q.RecordCount(), static_cast<int>(total));
        EXPECT_EQ(q.RecNo(), recNo);
        EXPECT_EQ(q.FieldByName("QUANTIDADE").AsInteger(), quantity);
        EXPECT_EQ(q.IndexFieldNames(), "QUANTIDADE");
    };
    RecordingProgressDialog progress;
    ScopedProgressDialog scopedProgress{progress};
    // Events are served while the work runs (the window repaints).
    bool served = false;

    struct Case {
        const char* name;
        QAction* action;
        const char* file;
    } exports[] = {{"csv", bench->ExportarCsv, "longa.csv"}, {"xlsx", bench->ExportarExcel, "longa.xlsx"}};
    for (const Case& c : exports) {
        SCOPED_TRACE(c.name);
        progress.Runs.clear();
        progress.CancelAt = 5000;
        files.Answer = dir.filePath(QString::fromLatin1(c.file));
        served = false;
        QTimer::singleShot(0, [&] { served = !progress.Runs.empty() && !progress.Runs.back().Ended; });
        c.action->trigger();
        ASSERT_EQ(progress.Runs.size(), 1u);
        const auto& run = progress.Runs[0];
        EXPECT_EQ(run.Total, total);
        EXPECT_TRUE(run.Cancelled);
        EXPECT_TRUE(run.Ended);
        EXPECT_TRUE(served);
        EXPECT_TRUE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_TRUE(boxes.Boxes.empty());
        listAsItWas();

        // Over an older file: it stays whole.
        QFile old(files.Answer);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antigo");
        old.close();
        files.Replace = true;
        c.action->trigger();
        QFile kept(files.Answer);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("antigo"));
        kept.close();

        // Not cancelled: every row is counted and the file is written.
        progress.CancelAt.reset();
        progress.Runs.clear();
        c.action->trigger();
        ASSERT_EQ(progress.Runs.size(), 1u);
        ASSERT_FALSE(progress.Runs[0].Steps.empty());
        EXPECT_EQ(progress.Runs[0].Steps.back(), total);
        EXPECT_GT(QFileInfo(files.Answer).size(), 100000);
        QFile::remove(files.Answer);
        EXPECT_TRUE(boxes.Boxes.empty());
        listAsItWas();
    }

    // The Ficha, the chart and Copiar todas as linhas: cancelled, nothing is shown and the
    // clipboard keeps what it held.
    progress.Runs.clear();
    progress.CancelAt = 2000;
    ui.Clipboard = QStringLiteral("antes");
    bench->FichaEstoque->trigger();
    bench->GraficoEstoque->trigger();
    bench->CopiarTudo->trigger();
    ASSERT_EQ(progress.Runs.size(), 3u);
    EXPECT_EQ(progress.Runs[2].Total, total);
    EXPECT_EQ(ui.Clipboard, QStringLiteral("antes"));
    for (const auto& run : progress.Runs) {
        SCOPED_TRACE(run.Label.toStdString());
        EXPECT_TRUE(run.Cancelled);
        EXPECT_TRUE(run.Ended);
    }
    EXPECT_TRUE(preview.Shown.empty());
    EXPECT_TRUE(ui.Dialogs.empty());
    EXPECT_TRUE(boxes.Boxes.empty());
    listAsItWas();
    progress.CancelAt.reset();
    bench->FichaEstoque->trigger();
    EXPECT_EQ(preview.Shown.size(), 1u);
    EXPECT_FALSE(progress.Runs.back().Steps.empty());
    bench->CopiarTudo->trigger();
    EXPECT_EQ(ui.Clipboard.count(QStringLiteral("\r\n")), static_cast<qsizetype>(total) + 1);
    EXPECT_TRUE(boxes.Boxes.empty());
    listAsItWas();
}

// The product's dialog serves pending events at a step and tells a click on Cancelar.
TEST(ProgressDialog, QtDialogServesEventsAndTellsCancel) {
    EnsureQApplication();
    IProgressDialog& dialog = ProgressDialog();
    dialog.Begin(nullptr, QStringLiteral("Gravando"), 100, QStringLiteral("linhas"));
    bool served = false;
    QTimer::singleShot(0, [&] { served = true; });
    QThread::msleep(60);
    EXPECT_TRUE(dialog.Step(50));
    EXPECT_TRUE(served);
    QProgressDialog* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<QProgressDialog*>(w)) shown = p;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->value(), shown->maximum() / 2);
    EXPECT_TRUE(shown->labelText().contains(QStringLiteral("50 de 100 linhas")))
        << shown->labelText().toStdString();
    shown->cancel();
    QThread::msleep(60);
    EXPECT_FALSE(dialog.Step(60));
    dialog.End();
}

TEST_F(Workbench, EnterInTheCodeBoxRunsConsultarUnderTheWaitCursor) {
    int clicks = 0;
    std::optional<Qt::CursorShape> during;
    // The hook takes the place of the query, so no database is needed, and notes the cursor while
    // the work would be running. during stays empty if no override cursor is set.
    form->Hooks.BtConsultarClick = [&](TFormPrincipal&, QObject*) {
        ++clicks;
        if (const QCursor* c = QGuiApplication::overrideCursor()) during = c->shape();
    };
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->eCodigo, &enter);
    // One key press runs the query once.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(during, Qt::WaitCursor);
    // The override cursor has to be taken off again after the handler returns, or the whole
    // application would keep showing the wait cursor.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Workbench, QtsOwnDialogsSpeakPortugueseUnderPtBr) {
    ASSERT_TRUE(InstallQtTranslation(QLocale(QStringLiteral("pt_BR"))));
    // translate() returns the source text when it finds no translation, so the Portuguese text
    // proves the catalogue was loaded. Qt looks up the file dialog's labels and the standard
    // buttons in different contexts, hence one check for each.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("&Nome do arquivo:"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
}

} // namespace
