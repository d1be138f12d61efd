// Localizar produto: the search over a catalog with accents and duplicates (a table of queries),
// and through the plug-in module in direct and web-server mode: F2 in the code box opens the
// dialog on the reference products only, typing narrows the list, Down and Enter take a product
// into the code box and Consultar lists it; Esc takes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "InvestigateWindow.h"
#include "data/LumoIBQuery.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/Label.h"
#include "viewer/form/FormPrincipal.h"
#include "viewer/productsearch/ProductCatalog.h"
#include "viewer/productsearch/ProductSearchDialog.h"

namespace {

// Reference products, two of them with the same name and colour, and one that is not its own
// reference (never listed).
const std::vector<demodb::Product> kProducts = {
    {1001, "CAMISETA ALGOD\xC3O B\xC1SICA", "BRANCA", "CONFEC\xC7\xC3O", 1001},
    {1002, "Camiseta algod\xE3o b\xE1sica", "Preta", "Confec\xE7\xE3o", 1002},
    {1003, "CAMISETA ALGOD\xC3O B\xC1SICA", "BRANCA", "CONFEC\xC7\xC3O", 1003},
    {1004, "CAMISETA ALGOD\xC3O B\xC1SICA", "AZUL", "CONFEC\xC7\xC3O", 1001},
    {2001,
     "CAL\xC7"
     "A JEANS",
     "AZUL", "CONFEC\xC7\xC3O", 2001},
    {2010, "T\xCANIS CORRIDA", "Azul",
     "Cal\xE7"
     "ado",
     2010},
    {120, "MEIA 1001", "",
     "CAL\xC7"
     "ADO",
     120},
};

TProductCatalog catalog() {
    std::vector<TCatalogProduct> products;
    for (const auto& p : kProducts)
        if (p.codigoReferencia == p.codigo) products.push_back({p.codigo, p.nome, p.cor, p.tipo});
    return TProductCatalog(std::move(products));
}

std::vector<int32_t> codesOf(const TProductCatalog& c, const std::vector<uint32_t>& found) {
    std::vector<int32_t> codes;
    for (const uint32_t i : found)
        codes.push_back(c.Product(i).Code);
    return codes;
}

} // namespace

TEST(ProductSearch, WordsInAnyOrderWithoutCaseOrAccentsAndNumbersAtTheCodesStart) {
    const TProductCatalog c = catalog();
    ASSERT_EQ(c.Size(), 6u);
    // In order of name, then code: the three camisetas (1001, 1002, 1003) come by code.
    const struct {
        const char* query;
        std::vector<int32_t> codes;
    } cases[] = {
        {"", {2001, 1001, 1002, 1003, 120, 2010}},
        {"   ", {2001, 1001, 1002, 1003, 120, 2010}},
        {"camiseta algodao", {1001, 1002, 1003}},
        {"CAMISETA ALGOD\xC3O B\xC1SICA", {1001, 1002, 1003}},
        {"basica camiseta", {1001, 1002, 1003}},
        {"preta algodao", {1002}},
        {"confeccao azul", {2001}},
        {"calcado", {120, 2010}},
        {"\xE7\xE3o", {2001, 1001, 1002, 1003}}, // "ção" in every CONFECÇÃO
        {"tenis azul", {2010}},
        {"20", {2001, 2010}},             // the start of the code
        {"1001", {1001, 120}},            // the code, and a name that holds the number
        {"100", {1001, 1002, 1003, 120}}, // the start of the codes, and inside MEIA 1001
        {"01", {120}},                    // inside a name only: no code starts with it
        {"1004", {}},                     // not its own reference product
        {"camiseta xyz", {}},
        {"a\tjeans", {2001}},
    };
    for (const auto& t : cases)
        EXPECT_EQ(codesOf(c, c.Search(t.query)), t.codes) << t.query;
}

namespace {

class ProductSearchWindow : public investigate_test::TInvestigateWindow {
protected:
    void SetUp() override {
        std::vector<demodb::Movement> movements;
        for (int i = 1; i <= 3; ++i) {
            demodb::Movement m;
            m.id = i;
            m.codigo = 1002;
            m.data = {2024, 3, i};
            m.quantidade = i;
            m.estoqueAnterior = i * 10;
            m.estoqueAtual = i * 10 + i;
            m.operacao = "VEN";
            movements.push_back(m);
        }
        makeDatabase(kProducts, movements);
    }
    // Types into the search box as a user does, one key at a time, and lets the search run.
    static void type(TProductSearchDialog& d, const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(d.SearchBox(), &press);
        }
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(ProductSearchWindow, F2FindsTypesNarrowsAndEnterRunsConsultarInBothModes) {
    for (const bool webMode : {false, true}) {
        SCOPED_TRACE(webMode ? "web-server mode" : "direct mode");
        openWindow(webMode);
        std::vector<int32_t> listedFirst, listedTyped;
        QString count;
        ui.OnExec = [&](QDialog& dialog) {
            auto& d = dynamic_cast<TProductSearchDialog&>(dialog);
            listedFirst = d.ListedCodes();
            type(d, QStringLiteral("algodao  CAMISETA"));
            listedTyped = d.ListedCodes();
            count = d.CountLabel()->text();
            key(d.SearchBox(), Qt::Key_Down); // 1001 -> 1002, the focus stays in the box
            EXPECT_TRUE(d.SearchBox()->hasFocus() || !d.isActiveWindow());
            key(d.SearchBox(), Qt::Key_Return);
        };
        form->eCodigo->setFocus();
        key(form->eCodigo, Qt::Key_F2);
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(listedFirst, (std::vector<int32_t>{2001, 1001, 1002, 1003, 120, 2010}));
        EXPECT_EQ(listedTyped, (std::vector<int32_t>{1001, 1002, 1003}));
        EXPECT_EQ(count, QStringLiteral("3 produtos"));
        // Consultar ran for the product taken.
        EXPECT_EQ(form->eCodigo->text(), QStringLiteral("1002"));
        EXPECT_EQ(form->SelectedProductCode(), 1002);
        EXPECT_EQ(form->eProduto->Caption(), AnsiString("Camiseta algod\xE3o b\xE1sica  Preta"));
        EXPECT_TRUE(form->Qry_Consulta->Active());
        EXPECT_TRUE(boxes.Boxes.empty());

        // From the grid's menu; Esc closes and nothing changes.
        ui.OnExec = [&](QDialog& dialog) {
            auto& d = dynamic_cast<TProductSearchDialog&>(dialog);
            type(d, QStringLiteral("jeans"));
            EXPECT_EQ(d.ListedCodes(), (std::vector<int32_t>{2001}));
            key(d.SearchBox(), Qt::Key_Escape);
            EXPECT_FALSE(d.ChosenCode());
        };
        EXPECT_TRUE(bench->LocalizarProduto->isEnabled());
        bench->LocalizarProduto->trigger();
        ASSERT_EQ(ui.Dialogs.size(), 2u);
        EXPECT_EQ(form->eCodigo->text(), QStringLiteral("1002"));
        ui.Dialogs.clear();
        closeWindow();
    }
}
