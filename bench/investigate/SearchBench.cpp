// Localizar produto on a direct-mode database of many reference products: loading them once,
// then the search of every keystroke of a typed query (the dialog's list refreshed), against the
// 50 ms budget; beside it, one statement per keystroke with the accent-blind collation WIN_PTBR.
//
// Usage: bench_search [products] [--dir DIR]
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "demodb/FbDatabase.h"
#include "demodb/PreparedStatement.h"
#include "demodb/Schema.h"
#include "support/BenchComponents.h"
#include "support/BenchTiming.h"
#include "viewer/productsearch/ProductCatalog.h"
#include "viewer/productsearch/ProductSearchDialog.h"

#include <QLineEdit>

namespace {

const char* const kNames[] = {"CAMISETA",
                              "CAL\xC7"
                              "A",
                              "BERMUDA",
                              "T\xCANIS",
                              "MEIA",
                              "JAQUETA",
                              "BON\xC9",
                              "SAIA",
                              "VESTIDO",
                              "BLUSA"};
const char* const kMaterials[] = {"ALGOD\xC3O", "JEANS", "MALHA", "COURO", "LINHO", "POLI\xC9STER", "L\xC3"};
const char* const kStyles[] = {"B\xC1SICA", "ESPORTIVA", "SOCIAL", "INFANTIL", "ESTAMPADA", "LISA"};
const char* const kColours[] = {"AZUL", "PRETO", "BRANCO", "VERMELHO", "VERDE", "CINZA", "MARROM", "ROSA"};
const char* const kTypes[] = {"CONFEC\xC7\xC3O",
                              "CAL\xC7"
                              "ADO",
                              "ACESS\xD3RIO"};

template <class T, size_t N> const char* pick(const T (&list)[N], uint32_t i) {
    return list[i % N];
}

void makeDatabase(const std::string& path, uint32_t products) {
    auto db = demodb::FbDatabase::create(path, {}, {8192, false});
    for (const std::string& s : demodb::schemaStatements())
        db.execute(s);
    db.begin();
    demodb::PreparedStatement insert(
        db, "INSERT INTO PRODUTOS (CODIGO, NOME, COR, TIPO, CODIGO_REFERENCIA) VALUES (?, ?, ?, ?, ?)");
    for (uint32_t i = 1; i <= products; ++i) {
        const std::string name = std::string(pick(kNames, i)) + " " + pick(kMaterials, i / 10) + " " +
                                 pick(kStyles, i / 70) + " " + std::to_string(i % 997);
        insert.setInt(0, static_cast<int32_t>(i));
        insert.setText(1, name);
        insert.setText(2, pick(kColours, i / 3));
        insert.setText(3, pick(kTypes, i / 7));
        // One in ten is a variant of another product: never listed.
        insert.setInt(4, static_cast<int32_t>(i % 10 == 5 ? i - 1 : i));
        insert.execute();
    }
    db.commit();
}

} // namespace

int main(int argc, char** argv) {
    uint32_t products = 100000;
    std::string dir = "/tmp/tv-bench-search";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else
            products = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/products-" + std::to_string(products) + ".fdb";
    if (!std::filesystem::exists(path)) makeDatabase(path, products);

    benchsupport::TBenchComponents components(path);
    TProductCatalog catalog;
    const double load = benchsupport::BestOf(3, [&] { catalog = LoadProductCatalog(components.Query); });

    // Every keystroke of the typed text, as the dialog serves it.
    TProductSearchDialog dialog(catalog);
    const QString typed = QStringLiteral("camiseta algodao azul");
    double worst = 0, total = 0;
    for (int round = 0; round < 3; ++round) {
        for (int n = 1; n <= typed.size(); ++n) {
            dialog.SearchBox()->setText(typed.left(n));
            const double ms = benchsupport::BestOf(1, [&] { dialog.SearchNow(); });
            if (round == 2) {
                worst = std::max(worst, ms);
                total += ms;
            }
        }
    }
    const size_t listed = dialog.ListedCodes().size();

    // One statement a keystroke instead: every word CONTAINING under WIN_PTBR, over the whole
    // table (no index serves CONTAINING).
    double sqlWorst = 0;
    for (int n = 1; n <= typed.size(); ++n) {
        std::string where;
        int words = 0;
        for ([[maybe_unused]] const QString& w : typed.left(n).split(u' ', Qt::SkipEmptyParts)) {
            where += " AND (NOME || ' ' || COALESCE(COR, '') || ' ' || COALESCE(TIPO, '')) COLLATE WIN_PTBR "
                     "CONTAINING :w" +
                     std::to_string(words++);
        }
        components.Transaction.SetActive(false);
        components.Transaction.SetActive(true);
        components.Query.Close();
        components.Query.SQL().SetText(std::string(kReferenceProductsStatement) + where);
        words = 0;
        for (const QString& w : typed.left(n).split(u' ', Qt::SkipEmptyParts))
            components.Query.ParamByName("w" + std::to_string(words++)).SetAsString(w.toStdString());
        const auto t0 = benchsupport::Clock::now();
        components.Query.Execute();
        sqlWorst = std::max(sqlWorst, benchsupport::MsSince(t0));
    }

    std::printf(
        "| products | load | keystrokes | worst keystroke | mean keystroke | listed at the end | worst "
        "WIN_PTBR statement |\n|---|---|---|---|---|---|---|\n| %u | %.0f ms | %lld | %.2f ms | %.2f ms | "
        "%zu | %.1f ms |\n",
        products, load, static_cast<long long>(typed.size()), worst, total / typed.size(), listed, sqlWorst);
    std::fprintf(stderr,
                 "RESULT|Localizar produto, %u products: worst keystroke vs the 50 ms budget|%.2f ms|50 "
                 "ms|%.3f|<= 1x\n",
                 products, worst, worst / 50.0);
    std::fprintf(
        stderr,
        "RESULT|Localizar produto, %u products: worst keystroke vs a WIN_PTBR statement a keystroke|%.2f "
        "ms|%.1f ms|%.3f|-\n",
        products, worst, sqlWorst, worst / sqlWorst);
    std::fprintf(stderr,
                 "RESULT|Localizar produto, %u products: loading them when the dialog opens|%.0f ms|-|-|-\n",
                 products, load);
    return 0;
}
