// The window as a host sees it: the real plug-in module loaded with dlopen into a test host that
// exports SetLibOpen and ResetLibOpen, its window found by the components' object names, and
// every message box answered as it shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <dlfcn.h>

#include "ViewerFixture.h"
#include "platform/widgets/SystemColors.h"
#include "plugin/HostRecorder.h"
#include "support/common/ScopedLocale.h"
#include "support/firebird/NumberedMovement.h"
#include "support/firebird/TestServer.h"
#include "support/widgets/QtTestApp.h"

namespace {

using CallProcFn = void (*)(const char*, uintptr_t, int32_t, int32_t, const char*, const char*, const char*,
                            const char*);

const QColor kTitle(0x56, 0x7D, 0xB0);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kWhite(0xFF, 0xFF, 0xFF);

class ModuleWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureQApplication();
        setenv("OKV_INI", "/nonexistent/OKV.ini", 1); // no settings file: direct mode
        void* handle = dlopen(TV_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        callProc = reinterpret_cast<CallProcFn>(dlsym(handle, "CallProc"));
        ASSERT_NE(callProc, nullptr);
    }
    void SetUp() override {
        db = tvviewer::MakeMovementDatabase();
        HostCalls().clear();
        host.resize(1000, 600);
        ShowAndActivate(&host);
    }
    void TearDown() override {
        for (QWidget* w : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // CallProc as the host makes it; the window, or null.
    QWidget* open(const std::string& database, const char* user = "SYSDBA", const char* password = "") {
        callProc("Movimento", static_cast<uintptr_t>(host.winId()), 42, 0, database.c_str(), user, password,
                 "");
        Pump();
        form = host.findChild<QWidget*>(QStringLiteral("TFormPrincipal"));
        return form;
    }
    template <class T> T* part(const char* name) const {
        T* w = form ? form->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTableView* grid() const { return part<QTableView>("Grade"); }
    QString produto() const { return part<QLabel>("eProduto")->text(); }
    QString tipo() const { return part<QLabel>("eTipo")->text(); }

    // Types the code, sets the dates and clicks Consultar.
    void consultar(const QString& code, QDate from = QDate(2024, 3, 1), QDate to = QDate(2024, 3, 31)) {
        part<QLineEdit>("eCodigo")->setText(code);
        part<QDateTimeEdit>("D1")->setDate(from);
        part<QDateTimeEdit>("D2")->setDate(to);
        part<QAbstractButton>("BtConsultar")->click();
        Pump();
    }
    // The grid's QUANTIDADE column, which holds the movement ids.
    std::vector<int> listedIds() const {
        std::vector<int> ids;
        QAbstractItemModel* model = grid()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            ids.push_back(model->data(model->index(r, 2)).toString().toInt());
        return ids;
    }
    // The colour of a cell as the grid paints it, just inside the cell's top right corner.
    QColor cellColour(const QImage& image, int row, int column) const {
        const QRect cell = grid()->visualRect(grid()->model()->index(row, column));
        return image.pixelColor(grid()->viewport()->mapTo(grid(), QPoint(cell.right() - 2, cell.top() + 1)));
    }
    // The control the window's focus is on (the window may have lost activation to a box).
    QString focusName() const {
        return form && form->focusWidget() ? form->focusWidget()->objectName() : QString();
    }
    QColor titleColour() const { return grid()->grab().toImage().pixelColor(4, 6); }

    static inline CallProcFn callProc = nullptr;
    std::unique_ptr<tvtest::TempDatabase> db;
    tvviewer::TBoxWatcher boxes;
    QWidget host;
    QPointer<QWidget> form;
};

TEST_F(ModuleWindow, GoodCallProcGivesTodayStyledTitlesAndTheFocusInTheCode) {
    ASSERT_NE(open(db->path()), nullptr);
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(part<QDateTimeEdit>("D1")->date(), QDate::currentDate());
    EXPECT_EQ(part<QDateTimeEdit>("D2")->date(), QDate::currentDate());
    EXPECT_EQ(titleColour(), kTitle);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("eCodigo"));
    EXPECT_EQ(grid()->model()->rowCount(), 0) << "nothing is listed before Consultar";
}

// A failed connection: one "Informação" box, the window stays open as far as it was built, and
// the host hears of it opening and, at the close, of it closing.
TEST_F(ModuleWindow, MissingDatabaseFileGivesOneInformationBoxAndAnUnstyledWindow) {
    ASSERT_NE(open("/nonexistent/dir/base.fdb"), nullptr);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Title, QStringLiteral("Informa\u00E7\u00E3o"));
    EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Information);
    EXPECT_TRUE(boxes.Boxes[0].Text.contains(QStringLiteral("/nonexistent/dir/base.fdb")))
        << boxes.Boxes[0].Text.toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(titleColour(), kTitle);
    EXPECT_EQ(part<QDateTimeEdit>("D1")->date(), QDate(2014, 12, 9)) << "the stored date stays";
    EXPECT_EQ(HostCalls(), std::vector<std::string>{"open 42"});
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"open 42", "closed 42"}));
}

// On a clerk's Brazilian desktop the operating system's reason inside the engine's text is
// Portuguese in UTF-8: the box shows its letters.
TEST_F(ModuleWindow, UnderPtBrTheMissingFilesReasonKeepsItsAccents) {
    const tvtest::ScopedLocale brazil;
    ASSERT_TRUE(brazil.Ok()) << brazil.Missing();
    ASSERT_NE(open("/nonexistent/dir/base.fdb"), nullptr);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_TRUE(boxes.Boxes[0].Text.contains(QStringLiteral("-Arquivo ou diret\u00F3rio inexistente")))
        << boxes.Boxes[0].Text.toStdString();
}

TEST_F(ModuleWindow, WrongPasswordOnTheServerGivesOneInformationBox) {
    TV_REQUIRE_FIREBIRD_SERVER();
    const auto& server = tvtest::TestServer::instance();
    ASSERT_NE(open(db->serverName(), server.user().c_str(), "not-the-password"), nullptr);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Title, QStringLiteral("Informa\u00E7\u00E3o"));
    EXPECT_FALSE(boxes.Boxes[0].Text.contains(QStringLiteral("not-the-password")));
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(titleColour(), kTitle);
    EXPECT_EQ(HostCalls(), std::vector<std::string>{"open 42"});
}

// One window through a whole session: lookups found and not found, the product shown, the dates
// of the range, and what stays after a failed lookup.
TEST_F(ModuleWindow, ConsultarFindsListsAndKeepsTheLastProductAfterAFailedLookup) {
    ASSERT_NE(open(db->path()), nullptr);
    // The code 0 of a new window (the module's product code is 0 too while nothing was found in
    // this module; this suite finds products later only).
    part<QAbstractButton>("BtConsultar")->click();
    Pump();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Produto n\u00E3o encontrado"));
    EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::NoIcon);
    EXPECT_EQ(boxes.Boxes[0].Title, QApplication::applicationName());
    EXPECT_EQ(produto(), QStringLiteral(" "));
    boxes.Boxes.clear();
    consultar(QStringLiteral("0"), QDate(2024, 1, 1), QDate(2024, 12, 31));
    EXPECT_EQ(listedIds(), std::vector<int>{7}) << "the movements of product code 0";
    boxes.Boxes.clear();

    consultar(QStringLiteral("1001"));
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(produto(), QStringLiteral("Caf\u00E9 [Especial]  Preto"));
    EXPECT_EQ(tipo(), QStringLiteral("Gr\u00E3o"));
    EXPECT_EQ(listedIds(), (std::vector<int>{1, 3, 2, 4})) << "by date, then time; both ends listed";
    EXPECT_EQ(grid()->currentIndex().row(), 3) << "the latest movement is current";
    EXPECT_EQ(focusName(), QStringLiteral("eCodigo"));

    struct Range {
        QDate from, to;
        std::vector<int> ids;
    };
    const Range ranges[] = {
        {QDate(2024, 3, 10), QDate(2024, 3, 10), {3, 2}},
        {QDate(2024, 3, 1), QDate(2024, 3, 1), {1}},
        {QDate(2024, 3, 31), QDate(2024, 3, 31), {4}},
        {QDate(2024, 2, 29), QDate(2024, 4, 1), {5, 1, 3, 2, 4, 6}},
        {QDate(2024, 3, 31), QDate(2024, 3, 1), {}},
    };
    for (const Range& r : ranges) {
        consultar(QStringLiteral("1001"), r.from, r.to);
        EXPECT_EQ(listedIds(), r.ids)
            << r.from.toString().toStdString() << " " << r.to.toString().toStdString();
        EXPECT_EQ(grid()->currentIndex().row(), static_cast<int>(r.ids.size()) - 1);
    }
    EXPECT_TRUE(boxes.Boxes.empty());

    // A product whose reference is another product is not found: the labels and the list stay
    // with 1001, for the new dates; the code that was not found is selected whole.
    consultar(QStringLiteral("1003"), QDate(2024, 3, 10), QDate(2024, 3, 31));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Produto n\u00E3o encontrado"));
    EXPECT_EQ(produto(), QStringLiteral("Caf\u00E9 [Especial]  Preto"));
    EXPECT_EQ(tipo(), QStringLiteral("Gr\u00E3o"));
    EXPECT_EQ(listedIds(), (std::vector<int>{3, 2, 4})) << "1001's movements, not 1003's";
    auto* code = part<QLineEdit>("eCodigo");
    EXPECT_EQ(code->text(), QStringLiteral("1003"));
    EXPECT_EQ(code->selectedText(), QStringLiteral("1003"));
    EXPECT_EQ(focusName(), QStringLiteral("eCodigo"));

    // An empty colour: the name and two spaces.
    boxes.Boxes.clear();
    consultar(QStringLiteral("1002"));
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(produto(), QStringLiteral("Ch\u00E1  "));
    EXPECT_EQ(tipo(), QStringLiteral("Folha"));
    EXPECT_EQ(listedIds(), std::vector<int>{9});
}

// Two windows of the module open at once, each in a host window of its own: A finds 1001, B
// finds 1002, and A then looks up a code that does not exist. A's grid and labels stay with
// 1001, B's with 1002, and each window is reported closed with its own identifier.
TEST_F(ModuleWindow, TwoWindowsOpenAtOnceKeepTheirOwnProduct) {
    ASSERT_NE(open(db->path()), nullptr);
    const QPointer<QWidget> a = form;
    QWidget host2;
    host2.resize(1000, 600);
    ShowAndActivate(&host2);
    callProc("Movimento", static_cast<uintptr_t>(host2.winId()), 43, 0, db->path().c_str(), "SYSDBA", "", "");
    Pump();
    const QPointer<QWidget> b = host2.findChild<QWidget*>(QStringLiteral("TFormPrincipal"));
    ASSERT_FALSE(b.isNull());

    form = a;
    consultar(QStringLiteral("1001"));
    form = b;
    consultar(QStringLiteral("1002"));
    form = a;
    consultar(QStringLiteral("9999"));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Produto n\u00E3o encontrado"));
    EXPECT_EQ(produto(), QStringLiteral("Caf\u00E9 [Especial]  Preto"));
    EXPECT_EQ(tipo(), QStringLiteral("Gr\u00E3o"));
    EXPECT_EQ(listedIds(), (std::vector<int>{1, 3, 2, 4})) << "1001's movements, not 1002's";
    form = b;
    EXPECT_EQ(produto(), QStringLiteral("Ch\u00E1  "));
    EXPECT_EQ(listedIds(), std::vector<int>{9});

    b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull());
    form = a;
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"open 42", "open 43", "closed 43"}));
}

TEST_F(ModuleWindow, TwoProductsOfOneCodeAreNotFound) {
    tvviewer::DuplicateProduct1001(*db);
    ASSERT_NE(open(db->path()), nullptr);
    consultar(QStringLiteral("1001"));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Produto n\u00E3o encontrado"));
    EXPECT_EQ(produto(), QStringLiteral(" "));
}

// An empty code box: the conversion error in the framework's error box, and nothing else moves.
TEST_F(ModuleWindow, EmptyCodeBoxShowsTheConversionErrorAndChangesNothing) {
    ASSERT_NE(open(db->path()), nullptr);
    consultar(QStringLiteral("1002"));
    ASSERT_TRUE(boxes.Boxes.empty());
    const std::vector<int> before = listedIds();
    consultar(QString(), QDate(2024, 1, 1), QDate(2024, 12, 31));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("'' is not a valid integer value."));
    EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(produto(), QStringLiteral("Ch\u00E1  "));
    EXPECT_EQ(listedIds(), before) << "the list is not refreshed";
    EXPECT_TRUE(form->isVisible());
    // The window carries on.
    boxes.Boxes.clear();
    consultar(QStringLiteral("1001"));
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(listedIds(), (std::vector<int>{1, 3, 2, 4}));
}

// Rows alternate COLOR_3DLIGHT and white from the first; the current cell is white on blue, also
// while the grid has no focus.
TEST_F(ModuleWindow, PaintedRowsAlternateAndTheCurrentCellIsBlue) {
    ASSERT_NE(open(db->path()), nullptr);
    consultar(QStringLiteral("1001"), QDate(2024, 2, 1), QDate(2024, 4, 30));
    ASSERT_EQ(listedIds().size(), 6u);
    ASSERT_FALSE(grid()->hasFocus());
    const QImage image = grid()->grab().toImage();
    for (int row = 0; row < 5; ++row)
        for (int column : {0, 4, 8})
            EXPECT_EQ(cellColour(image, row, column), row % 2 == 0 ? SysColor(COLOR_3DLIGHT) : kWhite)
                << "row " << row << " column " << column;
    const int current = grid()->currentIndex().column();
    EXPECT_EQ(cellColour(image, 5, current), kBlue);
    EXPECT_EQ(cellColour(image, 5, current == 0 ? 1 : 0), kWhite) << "the rest of the last row";
}

TEST_F(ModuleWindow, ImprimirBeforeAnyConsultarReportsTheQueryThatCannotOpen) {
    ASSERT_NE(open(db->path()), nullptr);
    part<QAbstractButton>("AdvGlowButton1")->click();
    Pump();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Title, QStringLiteral("Erro"));
    EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(
        boxes.Boxes[0].Text,
        QStringLiteral("Erro(s) encontrado(s):\nQry_Consulta: Provedor de dados ou base de dados perdidos"));
    EXPECT_EQ(boxes.OtherModals, 0) << "no preview";

    // After Consultar the preview shows, and closing it leaves the window as it was.
    boxes.Boxes.clear();
    consultar(QStringLiteral("1001"));
    part<QAbstractButton>("AdvGlowButton1")->click();
    Pump();
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(boxes.OtherModals, 1);
    EXPECT_EQ(grid()->currentIndex().row(), 3);
}

} // namespace

// The grid's context menu as the module installs it: its entries disabled until the list is
// open, opened by a right click (which makes the clicked row current) and by the menu key, and
// Copiar putting the titles and the current row on the clipboard as the grid shows them.
TEST_F(ModuleWindow, ContextMenuEnablesItsEntriesWithTheListAndCopiarCopiesTheRow) {
    ASSERT_NE(open(db->path()), nullptr);
    auto* menu = form->findChild<QMenu*>(QStringLiteral("GradeMenu"));
    ASSERT_NE(menu, nullptr);
    const char* const names[] = {"acCopiar",          "acCopiarTudo",     "acExportarExcel", "acExportarCsv",
                                 "acConferirEstoque", "acGraficoEstoque", "acFichaEstoque"};
    auto entry = [&](const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); };
    QStringList captions;
    for (const char* name : names) {
        ASSERT_NE(entry(name), nullptr) << name;
        EXPECT_FALSE(entry(name)->isEnabled()) << name << " before Consultar";
        captions << entry(name)->text();
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Copiar"), QStringLiteral("Copiar todas as linhas"),
                                     QStringLiteral("Exportar para Excel\u2026"),
                                     QStringLiteral("Exportar CSV\u2026"), QStringLiteral("Conferir estoque"),
                                     QStringLiteral("Gr\u00E1fico de estoque\u2026"),
                                     QStringLiteral("Ficha de estoque\u2026")}));

    consultar(QStringLiteral("1001"));
    for (const char* name : names)
        EXPECT_TRUE(entry(name)->isEnabled()) << name << " after Consultar";

    // A right click on the first row.
    const QRect cell = grid()->visualRect(grid()->model()->index(0, 1));
    QContextMenuEvent click(QContextMenuEvent::Mouse, cell.center(),
                            grid()->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid()->viewport(), &click);
    Pump();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    menu->hide();
    // The menu key, on the grid with the focus.
    grid()->setFocus();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(10, 10), grid()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(grid(), &key);
    Pump();
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    entry("acCopiar")->trigger();
    QStringList titles, row;
    QAbstractItemModel* model = grid()->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        titles << model->headerData(c, Qt::Horizontal).toString();
        row << model->data(model->index(0, c)).toString();
    }
    EXPECT_EQ(
        titles.join(QLatin1Char('\t')),
        QStringLiteral("Data\tHora\tQuantidade\tEst. Anterior\tEst. Atual\tOpera\u00E7\u00E3o\tUsu\u00E1rio\t"
                       "Endere\u00E7o IP\tProcesso"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), titles.join(QLatin1Char('\t')) + QStringLiteral("\r\n") +
                                                        row.join(QLatin1Char('\t')) + QStringLiteral("\r\n"));
    EXPECT_TRUE(row.join(QLatin1Char('\t')).contains(QStringLiteral("Nota fiscal n\u00BA 1")));
    EXPECT_TRUE(boxes.Boxes.empty());
}

// The edges of the data through the window: movements on 9999-12-31 and stocks at the ends of
// INTEGER, listed up to 31/12/9999, go through the chart, the Ficha, Imprimir, the audit and both
// exports without a box; and a long export cancelled from its progress dialog leaves no file and the list
// as it was, while the same export left alone is written.
TEST_F(ModuleWindow, EdgeValuesPassEveryEntryAndACancelledLongExportLeavesNothing) {
    constexpr int32_t kMax = 2147483647, kMin = -2147483647 - 1;
    const std::vector<demodb::Product> products = {{2001, "Extremos", "Cinza", "Limite", 2001},
                                                   {2002, "Longo", "Azul", "Lote", 2002}};
    std::vector<demodb::Movement> movements = {
        {1, 2001, {2024, 1, 1}, {8, 0, 0}, kMax, 0, kMax, "TRF", "ana", "10.0.0.1", "Entrada"},
        {2, 2001, {2024, 1, 2}, {8, 0, 0}, kMin, kMax, -1, "TRF", "ana", "10.0.0.1", ""},
        {3, 2001, {9999, 12, 31}, {10, 0, 0}, kMax, kMin, -1, "TRF", "ana", "10.0.0.1", ""},
        {4, 2001, {9999, 12, 31}, {23, 59, 59}, 5, kMax, kMin, "TRF", "ana", "10.0.0.1", ""},
    };
    // Long enough that the workbook outlasts the progress dialog's first look for a click (50 ms)
    // on a fast machine: twelve hours of a movement a second, day after day.
    const int longList = 150000;
    for (int i = 0; i < longList; ++i)
        movements.push_back(tvtest::NumberedMovement(10 + i, 2002, {2024, 1, 2 + i / 43200},
                                                     {8 + i % 43200 / 3600, i / 60 % 60, i % 60}, 1, i, "ENT",
                                                     "ana", "10.0.0.2"));
    db = std::make_unique<tvtest::TempDatabase>(products, movements);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto files = [&] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    // Every modal window is seen and answered: a file dialog with the file to write, the rest
    // closed; a progress dialog is cancelled when asked to.
    struct TSeen {
        QString Title, Text;
        bool Box = false;
    };
    std::vector<TSeen> seen;
    QString answer;
    bool cancel = false;
    int progressDialogs = 0;
    QTimer* boxWatch = boxes.findChild<QTimer*>();
    ASSERT_NE(boxWatch, nullptr);
    boxWatch->stop();
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
                ++progressDialogs;
                if (cancel) progress->cancel();
            }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || qobject_cast<QProgressDialog*>(modal)) return;
        if (auto* fileDialog = qobject_cast<QFileDialog*>(modal)) {
            fileDialog->selectFile(answer);
            static_cast<QDialog*>(fileDialog)->accept(); // as Salvar does
            return;
        }
        TSeen s{modal->windowTitle(), {}, qobject_cast<QMessageBox*>(modal) != nullptr};
        if (auto* box = qobject_cast<QMessageBox*>(modal)) s.Text = box->text();
        for (QLabel* label : modal->findChildren<QLabel*>())
            s.Text += label->text() + QLatin1Char('\n');
        seen.push_back(s);
        modal->close();
    });
    watch.start();
    auto entry = [&](const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); };
    auto run = [&](const char* name, const QString& file = {}) {
        seen.clear();
        answer = file.isEmpty() ? QString() : dir.filePath(file);
        QAction* action = entry(name);
        EXPECT_TRUE(action && action->isEnabled()) << name;
        if (action) action->trigger();
        Pump();
        for (const TSeen& s : seen)
            EXPECT_FALSE(s.Box) << name << ": " << s.Title.toStdString() << ": " << s.Text.toStdString();
    };
    auto digits = [](QString text) {
        for (const QChar c : {QChar(u'.'), QChar(u','), QChar(u'\u00A0'), QChar(u'\u202F')})
            text.remove(c);
        return text;
    };

    ASSERT_NE(open(db->path()), nullptr);
    consultar(QStringLiteral("2001"), QDate(2024, 1, 1), QDate(9999, 12, 31));
    EXPECT_TRUE(boxes.Boxes.empty());
    ASSERT_EQ(grid()->model()->rowCount(), 4);
    run("acGraficoEstoque");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Title, QStringLiteral("Gr\u00E1fico de estoque"));
    run("acFichaEstoque");
    ASSERT_EQ(seen.size(), 1u);
    seen.clear();
    part<QAbstractButton>("AdvGlowButton1")->click(); // Imprimir
    Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].Box) << seen[0].Text.toStdString();
    run("acConferirEstoque");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(digits(seen[0].Text).contains(QStringLiteral("Total de entradas: 4294967294")))
        << seen[0].Text.toStdString();
    run("acExportarCsv", QStringLiteral("extremos.csv"));
    QFile csv(dir.filePath(QStringLiteral("extremos.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString csvText = QString::fromUtf8(csv.readAll());
    for (const char* s : {"2147483647", "-2147483648", "9999"})
        EXPECT_TRUE(digits(csvText).contains(QLatin1String(s))) << s << " in\n" << csvText.toStdString();
    run("acExportarExcel", QStringLiteral("extremos.xlsx"));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("extremos.xlsx"))).size(), 1000);

    consultar(QStringLiteral("2002"), QDate(2024, 1, 1), QDate(2024, 12, 31));
    ASSERT_EQ(grid()->model()->rowCount(), longList);
    grid()->setCurrentIndex(grid()->model()->index(1234, 2));
    const auto before = files();
    auto listAsItWas = [&] {
        EXPECT_EQ(grid()->model()->rowCount(), longList);
        EXPECT_EQ(grid()->currentIndex().row(), 1234);
        EXPECT_EQ(grid()->model()->data(grid()->currentIndex()).toString(), QStringLiteral("1"));
        EXPECT_EQ(grid()->model()->data(grid()->model()->index(1234, 3)).toString(), QStringLiteral("1234"));
    };
    // The workbook takes long enough to be cancelled from its dialog.
    cancel = true;
    run("acExportarExcel", QStringLiteral("longa"));
    EXPECT_GT(progressDialogs, 0);
    EXPECT_EQ(files(), before) << "no file, no temporary one";
    listAsItWas();
    cancel = false;
    run("acExportarExcel", QStringLiteral("longa"));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("longa.xlsx"))).size(), 100000);
    listAsItWas();
    watch.stop();
    boxWatch->start();
}
