// Filtrar through the plug-in module: the operations with their counts, the visible rows with
// the chain's own stock values, the summary line's counts and sums for a table of filters; a
// title click with a filter on sorts the visible rows in both modes (direct mode re-runs the
// statement, web-server mode asks nothing); Copiar and Imprimir act on the visible rows under a
// title that names the filter; clearing brings the whole list back with the current movement.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "InvestigateWindow.h"
#include "data/LumoIBQuery.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "viewer/filter/FilteredMovements.h"
#include "viewer/filter/MovementFilterBar.h"
#include "viewer/form/FormPrincipal.h"

namespace {

class RecordingPreview : public report::IReportPreview {
public:
    std::vector<std::shared_ptr<const report::TPreparedReport>> Shown;
    void ShowModal(std::shared_ptr<const report::TPreparedReport> pages) override { Shown.push_back(pages); }
};

demodb::Movement movement(int id, int qty, int before, int after, const char* op, const char* user,
                          const char* process) {
    demodb::Movement m;
    m.id = id;
    m.codigo = 1001;
    m.data = {2024, 3, id};
    m.hora = {7 + id, 0, 0};
    m.quantidade = qty;
    m.estoqueAnterior = before;
    m.estoqueAtual = after;
    m.operacao = op;
    m.usuario = user;
    m.endereco = "10.0.0.1";
    m.processo = process;
    return m;
}

class MovementFilterWindow : public investigate_test::TInvestigateWindow {
protected:
    void SetUp() override {
        makeDatabase({{1001, "Caf\xE9", "Preto", "Gr\xE3o", 1001}},
                     {
                         movement(1, 10, 0, 10, "COM", "ANA", "Compra NF 100"),
                         movement(2, -3, 10, 7, "VEN", "BIA", "Venda balc\xE3o"),
                         movement(3, -2, 7, 5, "VEN", "ANA", "Venda pedido 7"),
                         movement(4, 1, 5, 6, "DEV", "BIA", "Devolu\xE7\xE3o de venda"),
                         movement(5, -4, 6, 2, "VEN", "ANA", "VENDA ATACADO"),
                         movement(6, 8, 2, 10, "COM", "BIA", "Compra NF 101"),
                     });
    }
    void consultar() {
        tvviewer::ClickConsultar(*form, QStringLiteral("1001"), QDate(2024, 3, 1), QDate(2024, 3, 31));
        ASSERT_TRUE(form->Qry_Consulta->Active());
    }
    TMovementFilterBar& bar() { return *bench->FilterBar(); }
    // One grid column as the grid shows it.
    std::vector<QString> column(int c) const {
        std::vector<QString> out;
        for (const auto& row : cells())
            out.push_back(row[static_cast<size_t>(c)]);
        return out;
    }
    void uncheck(const char* operation) {
        for (int i = 0; i < bar().Operations()->count(); ++i)
            if (bar().Operations()->item(i)->text().startsWith(QString::fromLatin1(operation)))
                bar().Operations()->item(i)->setCheckState(Qt::Unchecked);
    }
    void titleClick(int col, const char* field) { form->Grade->OnTitleBtnClick(form->Grade, col, field); }
    std::vector<std::u16string> printed(const char* object) const {
        std::vector<std::u16string> texts;
        const auto& pages = *preview.Shown.back();
        for (std::size_t p = 0; p < pages.PageCount(); ++p)
            for (const auto& o : pages.ObjectsNamed(p, object))
                texts.emplace_back(pages.Page(p)->TextOf(o));
        return texts;
    }
    RecordingPreview preview;
};

const QString kWhole = QStringLiteral(
    "6 de 6 movimentos \u00B7 entradas 19 \u00B7 sa\u00EDdas 9 \u00B7 saldo do per\u00EDodo 10");

} // namespace

TEST_F(MovementFilterWindow, VisibleRowsCountsAndSumsKeepTheChainsValues) {
    openWindow(false);
    consultar();
    bench->Filtrar->trigger();
    ASSERT_NE(bench->FilterBar(), nullptr);
    std::vector<QString> operations;
    for (int i = 0; i < bar().Operations()->count(); ++i)
        operations.push_back(bar().Operations()->item(i)->text());
    EXPECT_EQ(operations, (std::vector<QString>{"COM (2)", "DEV (1)", "VEN (3)"}));
    EXPECT_EQ(bar().User()->count(), 3); // (todos), ANA, BIA
    EXPECT_EQ(bar().Summary()->text(), kWhole);
    EXPECT_FALSE(bench->Filter().Active());

    const struct {
        const char* name;
        std::function<void(TMovementFilterBar&)> set;
        std::vector<QString> quantities;
        QString summary;
    } cases[] = {
        {"no VEN",
         [this](TMovementFilterBar&) { uncheck("VEN"); },
         {"10", "1", "8"},
         QStringLiteral(
             "3 de 6 movimentos \u00B7 entradas 19 \u00B7 sa\u00EDdas 0 \u00B7 saldo do per\u00EDodo 19")},
        {"user BIA",
         [](TMovementFilterBar& b) { b.User()->setCurrentText(QStringLiteral("BIA")); },
         {"-3", "1", "8"},
         QStringLiteral(
             "3 de 6 movimentos \u00B7 entradas 9 \u00B7 sa\u00EDdas 3 \u00B7 saldo do per\u00EDodo 6")},
        {"processo venda, any case and accent",
         [](TMovementFilterBar& b) { b.Process()->setText("venda"); },
         {"-3", "-2", "1", "-4"},
         QStringLiteral(
             "4 de 6 movimentos \u00B7 entradas 1 \u00B7 sa\u00EDdas 9 \u00B7 saldo do per\u00EDodo -8")},
        {"processo devolucao",
         [](TMovementFilterBar& b) { b.Process()->setText("DEVOLUCAO"); },
         {"1"},
         QStringLiteral(
             "1 de 6 movimentos \u00B7 entradas 1 \u00B7 sa\u00EDdas 0 \u00B7 saldo do per\u00EDodo 1")},
        {"saidas",
         [](TMovementFilterBar& b) { b.Direction()->setCurrentIndex(2); },
         {"-3", "-2", "-4"},
         QStringLiteral(
             "3 de 6 movimentos \u00B7 entradas 0 \u00B7 sa\u00EDdas 9 \u00B7 saldo do per\u00EDodo -9")},
        {"entradas of ANA",
         [](TMovementFilterBar& b) {
             b.Direction()->setCurrentIndex(1);
             b.User()->setCurrentText(QStringLiteral("ANA"));
         },
         {"10"},
         QStringLiteral(
             "1 de 6 movimentos \u00B7 entradas 10 \u00B7 sa\u00EDdas 0 \u00B7 saldo do per\u00EDodo 10")},
        {"no operation",
         [this](TMovementFilterBar&) {
             uncheck("VEN");
             uncheck("COM");
             uncheck("DEV");
         },
         {},
         QStringLiteral(
             "0 de 6 movimentos \u00B7 entradas 0 \u00B7 sa\u00EDdas 0 \u00B7 saldo do per\u00EDodo 0")},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        bar().ClearButton()->click();
        EXPECT_EQ(column(2).size(), 6u);
        t.set(bar());
        EXPECT_TRUE(bench->Filter().Active());
        EXPECT_EQ(column(2), t.quantities);
        EXPECT_EQ(bar().Summary()->text(), t.summary);
    }

    // The stock columns show the chain as recorded: the hidden movements leave their gaps.
    bar().ClearButton()->click();
    uncheck("VEN");
    EXPECT_EQ(column(3), (std::vector<QString>{"0", "5", "2"}));
    EXPECT_EQ(column(4), (std::vector<QString>{"10", "6", "10"}));
    // Consultar left the last movement current; it is visible.
    EXPECT_EQ(bench->Rows().RecNo(), 3);
    EXPECT_EQ(form->Grade->currentIndex().row(), 2);

    // Copiar todas as linhas: the titles and the visible rows.
    bench->CopiarTudo->trigger();
    EXPECT_EQ(ui.Clipboard.count(QStringLiteral("\r\n")), 4);
    EXPECT_FALSE(ui.Clipboard.contains(QStringLiteral("VEN")));

    // Imprimir: the visible rows under a title naming the filter.
    form->Relatorio->SetPreview(&preview);
    form->AdvGlowButton1->click();
    ASSERT_EQ(preview.Shown.size(), 1u);
    EXPECT_EQ(printed("Memo14"), (std::vector<std::u16string>{u"10", u"1", u"8"}));
    EXPECT_EQ(printed("Memo1"),
              std::vector<std::u16string>{u"Report - Filtro: opera\u00E7\u00F5es COM, DEV"});

    // The user moves to the devolution; clearing keeps it current in the whole list.
    bench->Rows().SetRecNo(2);
    EXPECT_EQ(form->Qry_Consulta->RecNo(), 4);
    bar().ClearButton()->click();
    EXPECT_FALSE(bench->Filter().Active());
    EXPECT_EQ(column(2).size(), 6u);
    EXPECT_EQ(form->Qry_Consulta->RecNo(), 4);
    EXPECT_EQ(form->Grade->currentIndex().row(), 3);
    EXPECT_EQ(bar().Summary()->text(), kWhole);
    form->AdvGlowButton1->click();
    ASSERT_EQ(preview.Shown.size(), 2u);
    EXPECT_EQ(printed("Memo14").size(), 6u);
    EXPECT_EQ(printed("Memo1"), std::vector<std::u16string>{u"Report"});

    // Closing the panel clears the filter.
    uncheck("COM");
    EXPECT_TRUE(bench->Filter().Active());
    bar().close();
    EXPECT_FALSE(bench->Filter().Active());
    EXPECT_EQ(column(2).size(), 6u);
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(MovementFilterWindow, TitleClicksSortTheVisibleRowsInBothModes) {
    for (const bool webMode : {false, true}) {
        SCOPED_TRACE(webMode ? "web-server mode" : "direct mode");
        LastSortField.clear();
        openWindow(webMode);
        consultar();
        bench->ShowFilter();
        uncheck("VEN");
        ASSERT_EQ(column(2), (std::vector<QString>{"10", "1", "8"}));
        const int runs = backend.Runs;
        titleClick(2, "QUANTIDADE");
        EXPECT_EQ(column(2), (std::vector<QString>{"1", "8", "10"}));
        EXPECT_EQ(bench->Rows().RecNo(), 1) << "the first row of the new order is current";
        titleClick(2, "QUANTIDADE");
        EXPECT_EQ(column(2), (std::vector<QString>{"10", "8", "1"}));
        titleClick(6, "USUARIO");
        EXPECT_EQ(column(6), (std::vector<QString>{"ANA", "BIA", "BIA"}));
        if (webMode) {
            EXPECT_EQ(backend.Runs, runs) << "web-server mode sorts the loaded rows";
        } else {
            EXPECT_NE(form->Qry_Consulta->SQL().Text().find("ORDER BY 9"), std::string::npos)
                << "direct mode re-ran the statement";
        }
        EXPECT_EQ(
            bar().Summary()->text(),
            QStringLiteral(
                "3 de 6 movimentos \u00B7 entradas 19 \u00B7 sa\u00EDdas 0 \u00B7 saldo do per\u00EDodo 19"));
        EXPECT_TRUE(boxes.Boxes.empty());
        closeWindow();
    }
}
