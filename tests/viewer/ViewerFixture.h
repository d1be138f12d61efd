// What the window tests share: a database of a few products and their movements around March
// 2024, and a watcher that answers every modal box as soon as it shows, remembering it.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "support/firebird/TempDatabase.h"

class QAbstractItemModel;
class QTimer;

namespace tvviewer {

// Products: 1001 "Café [Especial]", colour "Preto", type "Grão", its own reference;
// 1002 "Chá" with an empty colour, type "Folha"; 1003 "Derivado", whose reference is 1001.
// Movements of 1001 (QUANTIDADE is the movement's id):
//   1: 2024-03-01 08:00   3: 2024-03-10 09:30   2: 2024-03-10 14:00   4: 2024-03-31 17:45
//   5: 2024-02-29 23:59   6: 2024-04-01 00:00
// and one each of product 0 (id 7, 2024-03-05), 1003 (id 8, 2024-03-10) and 1002 (id 9,
// 2024-03-15).
std::unique_ptr<tvtest::TempDatabase> MakeMovementDatabase();
// Drops the primary key of PRODUTOS and adds a second product 1001, so that the lookup finds two.
void DuplicateProduct1001(const tvtest::TempDatabase& db);
// Every cell of a grid's model as the grid shows it, row by row.
std::vector<std::vector<QString>> GridCells(const QAbstractItemModel& model);

// Every modal widget that shows is closed at once; message boxes are remembered.
class TBoxWatcher : public QObject {
public:
    struct TBox {
        QString Title, Text;
        int Icon = 0; // QMessageBox::Icon
    };

    TBoxWatcher();
    ~TBoxWatcher() override;

    std::vector<TBox> Boxes;
    int OtherModals = 0; // modal windows that were no message box (the report preview)

private:
    QTimer* FTimer;
};

} // namespace tvviewer
