/*
 * Answers each cell from its row number and field name alone, and announces opening, closing and
 * moving to the grid. The new state is stored before the notification goes out, so whatever the
 * notification sets off reads the new values.
 */
#include "support/widgets/FakeGridLink.h"

AnsiString TFakeGridLink::DisplayText(int row, const AnsiString& field) const {
    ++DisplayTextCalls;
    // Row 250 gives "50" here, while another field carries its own name, such as "DATA:7" for row
    // 7.
    if (field == "QUANTIDADE") return std::to_string(row % 100);
    return field + ":" + std::to_string(row);
}

Qt::Alignment TFakeGridLink::FieldAlignment(const AnsiString& field) const {
    return field == "QUANTIDADE" ? Qt::AlignRight : Qt::AlignLeft;
}

int TFakeGridLink::FieldDisplayWidth(const AnsiString& field) const {
    if (field == "DATA") return 10;
    if (field == "OPERACAO") return 3;
    return 12;
}

void TFakeGridLink::Open(int rows, int current) {
    FActive = true;
    FRows = rows;
    FCurrent = current;
    NotifyDataReloaded();
}

void TFakeGridLink::Close() {
    FActive = false;
    NotifyDataReloaded();
}

void TFakeGridLink::MoveTo(int row) {
    FCurrent = row;
    NotifyCurrentMoved();
}
