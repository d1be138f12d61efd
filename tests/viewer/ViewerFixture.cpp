/*
 * Builds the Firebird database that the window tests query and gives them helpers to break it,
 * read a grid back and answer modal boxes. MakeMovementDatabase must run first, since
 * DuplicateProduct1001 alters the database it returned through SQL of its own. A watcher has to
 * exist before the action that opens a box, because that action blocks until the box is closed.
 */
#include "ViewerFixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <string>

#include "support/firebird/NumberedMovement.h"

namespace tvviewer {

namespace {

// QUANTIDADE is the movement's id; odd ids are entries.
demodb::Movement movement(int id, int codigo, demodb::CivilDate d, demodb::ClockTime t) {
    return tvtest::NumberedMovement(id, codigo, d, t, id, 100 + id, id % 2 ? "ENT" : "SAI", "ana",
                                    "10.0.0." + std::to_string(id));
}

} // namespace

std::unique_ptr<tvtest::TempDatabase> MakeMovementDatabase() {
    // Texts are single Latin-1 bytes, such as \xE9 for é. Product 1003 refers to 1001, so a lookup
    // that wants CODIGO = CODIGO_REFERENCIA finds nothing for it.
    const std::vector<demodb::Product> products = {
        {1001, "Caf\xE9 [Especial]", "Preto", "Gr\xE3o", 1001},
        {1002, "Ch\xE1", "", "Folha", 1002},
        {1003, "Derivado", "Azul", "Gr\xE3o", 1001},
    };
    // Ids 2 and 3 are out of time order, so sorting by id and by time differ: March lists 1, 3, 2,
    // 4. Ids 5 and 6 lie just outside March on either side.
    const std::vector<demodb::Movement> movements = {
        movement(1, 1001, {2024, 3, 1}, {8, 0, 0}),    movement(2, 1001, {2024, 3, 10}, {14, 0, 0}),
        movement(3, 1001, {2024, 3, 10}, {9, 30, 0}),  movement(4, 1001, {2024, 3, 31}, {17, 45, 0}),
        movement(5, 1001, {2024, 2, 29}, {23, 59, 0}), movement(6, 1001, {2024, 4, 1}, {0, 0, 0}),
        movement(7, 0, {2024, 3, 5}, {10, 0, 0}),      movement(8, 1003, {2024, 3, 10}, {11, 0, 0}),
        movement(9, 1002, {2024, 3, 15}, {12, 0, 0}),
    };
    return std::make_unique<tvtest::TempDatabase>(products, movements);
}

void DuplicateProduct1001(const tvtest::TempDatabase& db) {
    const auto rows = tvtest::QuerySql(db.path(), "SYSDBA", "",
                                       "SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                                       "WHERE RDB$RELATION_NAME = 'PRODUTOS' AND "
                                       "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'");
    for (const auto& row : rows)
        if (!row.empty() && row[0])
            tvtest::ExecSql(db.path(), "SYSDBA", "", "ALTER TABLE PRODUTOS DROP CONSTRAINT " + *row[0]);
    // This works only once the key is gone, as a second CODIGO 1001 would violate it.
    tvtest::ExecSql(db.path(), "SYSDBA", "",
                    "INSERT INTO PRODUTOS (CODIGO, NOME, COR, TIPO, CODIGO_REFERENCIA) "
                    "VALUES (1001, 'Outro', 'Branco', 'Gr\xE3o', 1001)");
}

std::vector<std::vector<QString>> GridCells(const QAbstractItemModel& model) {
    std::vector<std::vector<QString>> out;
    for (int r = 0; r < model.rowCount(); ++r) {
        out.emplace_back();
        for (int c = 0; c < model.columnCount(); ++c)
            out.back().push_back(model.data(model.index(r, c)).toString());
    }
    return out;
}

TBoxWatcher::TBoxWatcher() : FTimer(new QTimer(this)) {
    FTimer->setInterval(5);
    // The timer still fires while a box blocks its caller, because a modal box runs its own event
    // loop.
    connect(FTimer, &QTimer::timeout, this, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            Boxes.push_back({box->windowTitle(), box->text(), static_cast<int>(box->icon())});
        else
            ++OtherModals;
        modal->close();
    });
    FTimer->start();
}

TBoxWatcher::~TBoxWatcher() = default;

} // namespace tvviewer
