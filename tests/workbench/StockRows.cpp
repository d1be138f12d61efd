/*
 * Builds the movement lists the tests load into a dataset, as packets filled in memory without a
 * database. Every packet starts from the same columns, and a row is one value appended to each of
 * columns 0 to 8, closed by CommitRow. The six fixed movements stand in one table in date order,
 * which both the packet and MovementTime read, so rows and expected times agree. The large list is
 * computed from the row number alone, so each run gives the same rows.
 */
#include "workbench/StockRows.h"

#include "support/common/MovementFields.h"

namespace workbench_test {
namespace {

// The column numbers used below rely on the order in which AddMovementFields adds the fields.
std::shared_ptr<TDataPacket> columns() {
    auto p = std::make_shared<TDataPacket>();
    tvtest::AddMovementFields(*p);
    return p;
}

struct TRow {
    int day, hour, qty, before, after;
    const char* op;
    const char* processo;
};

// A null processo means kLongProcesso, filled in by StockRows.
const TRow kRows[] = {
    {1, 8, 10, 100, 110, "ENT", "Compra 1"},  {2, 9, -5, 110, 105, "VEN", "Venda 2"},
    {5, 10, -20, 105, 85, "VEN", "Venda 3"},  {10, 11, 30, 90, 120, "ENT", "Compra 4"},
    {15, 12, -7, 120, 110, "VEN", "Venda 5"}, {20, 13, 15, 110, 125, "ENT", nullptr},
};

} // namespace

const char* const kLongProcesso =
    "Transferencia entre depositos conferida pelo almoxarifado central com nota fiscal 4711 "
    "e romaneio assinado pelo motorista na portaria norte";

// i counts from 1 and must lie in 1 to 6: MovementTime(4) reads kRows[3] and gives 10 March 11:00.
TDateTime MovementTime(int i) {
    const TRow& r = kRows[i - 1];
    return EncodeDate(2024, 3, r.day) + EncodeTime(r.hour, 0, 0, 0);
}

std::shared_ptr<TDataPacket> StockRows() {
    auto p = columns();
    // Stored out of date order, so a test can tell sorting from stored order. Movement 5 is the
    // last row stored.
    for (int i : {3, 1, 6, 4, 2, 5}) {
        const TRow& r = kRows[i - 1];
        p->Column(0).AppendInt32(DateTimeToDays(EncodeDate(2024, 3, r.day)));
        // The time is in milliseconds since midnight: 8:00 is 28,800,000.
        p->Column(1).AppendInt32(r.hour * 3'600'000);
        p->Column(2).AppendInt32(r.qty);
        p->Column(3).AppendInt32(r.before);
        p->Column(4).AppendInt32(r.after);
        p->Column(5).AppendText(r.op);
        p->Column(6).AppendText("10.0.0." + std::to_string(i));
        p->Column(7).AppendText(r.processo ? r.processo : kLongProcesso);
        p->Column(8).AppendText(i % 2 ? "MARIA" : "JOAO");
        p->CommitRow();
    }
    return p;
}

std::shared_ptr<TDataPacket> NoStockRows() {
    return columns();
}

std::shared_ptr<TDataPacket> ManyStockRows(uint32_t n) {
    auto p = columns();
    p->Reserve(n);
    const int32_t day0 = DateTimeToDays(EncodeDate(2024, 1, 1));
    int32_t stock = 1000;
    for (uint32_t i = 0; i < n; ++i) {
        // The quantity is never 0, so its sign settles the operation. Rows 0, 1 and 2 give -1, -2
        // and +3, taking the stock from 1000 to 999, 997 and 1000. The product is unsigned, so it
        // wraps harmlessly for large i.
        const int32_t qty =
            ((i * 7919u) % 23u) < 11 ? -static_cast<int32_t>(i % 5 + 1) : static_cast<int32_t>(i % 7 + 1);
        // 1440 minutes make a day: row 1440 is 2 January at 00:00.
        p->Column(0).AppendInt32(day0 + static_cast<int32_t>(i / 1440));
        p->Column(1).AppendInt32(static_cast<int32_t>(i % 1440) * 60'000);
        p->Column(2).AppendInt32(qty);
        // The same running stock is written before and after the quantity is added, so each row
        // starts where the last one ended.
        p->Column(3).AppendInt32(stock);
        stock += qty;
        p->Column(4).AppendInt32(stock);
        p->Column(5).AppendText(qty > 0 ? "ENT" : "VEN");
        p->Column(6).AppendText("10.0.0.1");
        p->Column(7).AppendText("Lote");
        p->Column(8).AppendText("MARIA");
        p->CommitRow();
    }
    return p;
}

} // namespace workbench_test
