// Conferência geral through the plug-in module: the whole-table audit on its own thread finds
// the breaks of every product (by kind, with the first break's date and the product's name),
// exports them; a double-click lists the product around its first break with the break's
// movement current; Cancelar ends a run half-way while the window keeps answering; through the
// web server the same, the exchange's failure being the run's error.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include "InvestigateWindow.h"
#include "data/LumoIBQuery.h"
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "viewer/form/FormPrincipal.h"
#include "viewer/tableaudit/TableAuditDialog.h"

namespace {

demodb::Movement movement(int id, int code, demodb::CivilDate day, int hour, int qty, int before, int after) {
    demodb::Movement m;
    m.id = id;
    m.codigo = code;
    m.data = day;
    m.hora = {hour, 0, 0};
    m.quantidade = qty;
    m.estoqueAnterior = before;
    m.estoqueAtual = after;
    m.operacao = "VEN";
    return m;
}

// An audit of two rows a step whose worker waits at its first step until the run is cancelled
// (five seconds at most); steps counts the steps taken.
std::unique_ptr<TWholeTableAudit> auditHeldAtItsFirstStep(const TWholeTableAudit::TConnection& connection,
                                                          std::atomic<int>& steps) {
    auto audit = std::make_unique<TWholeTableAudit>(connection);
    audit->StepRows = 2;
    TWholeTableAudit* a = audit.get();
    audit->OnStep = [a, &steps] {
        if (steps++ > 0) return;
        QElapsedTimer t;
        t.start();
        while (!a->CancelRequested() && t.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    return audit;
}

class TableAuditWindow : public investigate_test::TInvestigateWindow {
protected:
    void SetUp() override {
        makeDatabase({{1001, "Caf\xE9", "Preto", "Gr\xE3o", 1001},
                      {1002, "Ch\xE1", "Verde", "Folha", 1002},
                      {1003,
                       "A\xE7\xFA"
                       "car",
                       "", "Cristal", 1003}},
                     {
                         // 1001: a sound chain.
                         movement(1, 1001, {2024, 3, 1}, 8, 10, 0, 10),
                         movement(2, 1001, {2024, 3, 2}, 8, -4, 10, 6),
                         // 1002: a chain break on 10 March at 14:00, an arithmetic one on 20 March.
                         movement(3, 1002, {2024, 3, 1}, 8, 10, 0, 10),
                         movement(4, 1002, {2024, 3, 5}, 9, -3, 10, 7),
                         movement(5, 1002, {2024, 3, 10}, 9, 1, 7, 8),
                         movement(6, 1002, {2024, 3, 10}, 14, 3, 9, 12),
                         movement(7, 1002, {2024, 3, 20}, 10, -2, 12, 11),
                         // 1003: an arithmetic break only.
                         movement(8, 1003, {2024, 4, 2}, 11, 5, 0, 4),
                     });
    }
    // Waits (serving events) until the audit has ended.
    static bool waitFor(TTableAuditDialog& d) {
        QElapsedTimer t;
        t.start();
        while (!d.Audit().Finished() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        d.Poll();
        return d.Audit().Finished();
    }
};

} // namespace

TEST_F(TableAuditWindow, FindsEveryProductsBreaksAndADoubleClickLandsOnTheFirst) {
    openWindow(false);
    // Offered in the host's Janela menu as well.
    EXPECT_TRUE(bench->ConferenciaGeral->property("tesvarinHostMenu").toBool());
    bench->ConferenciaGeral->trigger();
    TTableAuditDialog* d = bench->TableAudit();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(waitFor(*d));
    EXPECT_FALSE(d->Audit().Error()) << d->Audit().Error().value_or("");
    const auto& found = d->Products();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Code, 1002);
    EXPECT_EQ(found[0].Name, AnsiString("Ch\xE1"));
    EXPECT_EQ(found[0].Chain, 1u);
    EXPECT_EQ(found[0].Arithmetic, 1u);
    EXPECT_EQ(found[0].Null, 0u);
    ASSERT_TRUE(found[0].FirstDate);
    EXPECT_EQ(QDate(1899, 12, 30).addDays(*found[0].FirstDate), QDate(2024, 3, 10));
    EXPECT_EQ(found[1].Code, 1003);
    EXPECT_EQ(found[1].Arithmetic, 1u);
    const TWholeTableProgress p = d->Audit().Progress();
    EXPECT_EQ(p.Rows, 8u);
    EXPECT_EQ(p.Products, 3u);
    EXPECT_EQ(p.ProductsWithBreaks, 2u);
    EXPECT_TRUE(d->Status()->text().startsWith(QStringLiteral("Conclu\u00EDda")))
        << d->Status()->text().toStdString();

    QTemporaryDir dir;
    const std::string csv = dir.filePath(QStringLiteral("c.csv")).toStdString();
    d->WriteCsv(csv);
    QFile f(QString::fromStdString(csv));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("1002,Ch\u00E1,1,1,0,2024-03-10\r\n")) ||
                text.contains(QStringLiteral("1002;Ch\u00E1;1;1;0;2024-03-10\r\n")))
        << text.toStdString();
    d->WriteXlsx(dir.filePath(QStringLiteral("c.xlsx")).toStdString());
    EXPECT_GT(QFile(dir.filePath(QStringLiteral("c.xlsx"))).size(), 0);

    // The way into the ledger: 1002 from 24 February to 25 March, the break's movement current.
    d->PickProduct(0);
    EXPECT_EQ(form->eCodigo->text(), QStringLiteral("1002"));
    EXPECT_EQ(form->D1->date(), QDate(2024, 2, 24));
    EXPECT_EQ(form->D2->date(), QDate(2024, 3, 25));
    TLumoIBQuery& q = *form->Qry_Consulta;
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(q.RecordCount(), 5);
    EXPECT_EQ(q.RecNo(), 4) << "the movement of 10 March at 14:00";
    EXPECT_EQ(q.FieldByName("QUANTIDADE").AsInteger(), 3);
    EXPECT_EQ(form->Grade->currentIndex().row(), 3);
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(TableAuditWindow, CancelarEndsARunHalfWayWhileTheWindowAnswers) {
    openWindow(false);
    std::atomic<int> steps{0};
    auto audit = auditHeldAtItsFirstStep(
        TWholeTableAudit::TConnection{form->AIBOKV->DatabaseName, "SYSDBA", "", {}}, steps);
    TWholeTableAudit* a = audit.get();
    TTableAuditDialog d(std::move(audit), form);
    d.show();
    // The window serves events meanwhile: the dialog shows the rows read so far.
    QElapsedTimer t;
    t.start();
    while (steps == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    d.Poll();
    EXPECT_FALSE(a->Finished());
    EXPECT_TRUE(d.Status()->text().startsWith(QStringLiteral("2 movimentos")))
        << d.Status()->text().toStdString();
    d.CancelButton()->click();
    ASSERT_TRUE(waitFor(d));
    EXPECT_TRUE(a->Cancelled());
    EXPECT_EQ(a->Progress().Rows, 2u);
    EXPECT_TRUE(d.Products().empty());
    EXPECT_TRUE(d.Status()->text().startsWith(QStringLiteral("Cancelada")))
        << d.Status()->text().toStdString();
    EXPECT_FALSE(d.CancelButton()->isEnabled());
}

TEST_F(TableAuditWindow, ThroughTheWebServerFindsTheSameBreaksAndLandsOnTheFirst) {
    openWindow(true);
    bench->ConferenciaGeral->trigger();
    TTableAuditDialog* d = bench->TableAudit();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(waitFor(*d));
    EXPECT_FALSE(d->Audit().Error()) << d->Audit().Error().value_or("");
    const auto& found = d->Products();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Code, 1002);
    EXPECT_EQ(found[0].Name, AnsiString("Ch\xE1"));
    EXPECT_EQ(found[0].Chain, 1u);
    EXPECT_EQ(found[0].Arithmetic, 1u);
    ASSERT_TRUE(found[0].FirstDate);
    EXPECT_EQ(QDate(1899, 12, 30).addDays(*found[0].FirstDate), QDate(2024, 3, 10));
    EXPECT_EQ(found[1].Code, 1003);
    EXPECT_EQ(found[1].Name, AnsiString("A\xE7\xFA"
                                        "car"));
    const TWholeTableProgress p = d->Audit().Progress();
    EXPECT_EQ(p.Rows, 8u);
    EXPECT_EQ(p.Products, 3u);
    EXPECT_EQ(p.ProductsInTable, 3u);

    d->PickProduct(0);
    EXPECT_EQ(form->eCodigo->text(), QStringLiteral("1002"));
    TLumoIBQuery& q = *form->Qry_Consulta;
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(q.RecordCount(), 5);
    EXPECT_EQ(q.RecNo(), 4) << "the movement of 10 March at 14:00";
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(TableAuditWindow, ThroughTheWebServerCancelarStopsTheReplyAndAFailureIsTheRunsError) {
    openWindow(true);
    TWholeTableAudit::TConnection connection{form->AIBOKV->DatabaseName, "SYSDBA", "",
                                             form->AIBOKV->LumoMultiTierProps()};
    // Plain and compressed replies: the run stops at the step it was cancelled at, and a run to
    // the end finds the two products with breaks.
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        connection.WebServer->Compressed = compressed;
        {
            TTableAuditDialog d(std::make_unique<TWholeTableAudit>(connection), form);
            ASSERT_TRUE(waitFor(d));
            EXPECT_FALSE(d.Audit().Error()) << d.Audit().Error().value_or("");
            EXPECT_EQ(d.Products().size(), 2u);
        }
        std::atomic<int> steps{0};
        auto audit = auditHeldAtItsFirstStep(connection, steps);
        TWholeTableAudit* a = audit.get();
        TTableAuditDialog d(std::move(audit), form);
        QElapsedTimer t;
        t.start();
        while (steps == 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        d.CancelButton()->click();
        ASSERT_TRUE(waitFor(d));
        EXPECT_TRUE(a->Cancelled());
        EXPECT_FALSE(a->Error()) << a->Error().value_or("");
        EXPECT_EQ(a->Progress().Rows, 2u);
        EXPECT_TRUE(d.Products().empty());
    }
    connection.WebServer->Compressed = false;
    // A database the web server does not serve: the server's answer ends the run as its error,
    // shown once by the dialog on the window's thread.
    connection.DatabaseName = "/nao/existe.fdb";
    {
        TTableAuditDialog d(std::make_unique<TWholeTableAudit>(connection), form);
        ASSERT_TRUE(waitFor(d));
        ASSERT_TRUE(d.Audit().Error());
        EXPECT_FALSE(d.Audit().Error()->empty());
        EXPECT_TRUE(d.Status()->text().startsWith(QStringLiteral("N\u00E3o foi poss\u00EDvel concluir")))
            << d.Status()->text().toStdString();
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Text, *d.Audit().Error());
    }
}
