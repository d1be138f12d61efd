// What the sort tests of both connection modes share: the window's database, transaction and
// movement query wired together as the window has them, the boxes shown recorded, and a column's
// values in the query's present order.
#pragma once

#include <vector>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/ui/MessageBox.h"

namespace tvtest {

// The start of every failed sort's box.
inline const AnsiString kSortErrorPrefix = "N\xE3o \xE9 poss\xEDvel ordenar por essa coluna: ";

// A base of the test fixture, after the bases that hold what the components need (a database, a
// web server), so that those outlive the components.
class SortComponents {
protected:
    SortComponents();

    // The field's values from the first row to the last; the first row is current afterwards.
    std::vector<AnsiString> column(const char* field);
    // The texts of the boxes shown, each checked to be an information box.
    std::vector<AnsiString> boxes() const;

    RecordingMessageBoxes recorder;
    ScopedMessageBoxes scope{recorder};
    TLumoIBDatabase database{"AIBOKV"};
    TLumoIBTransaction transaction{"Tra_Consulta"};
    TLumoIBQuery query{"Qry_Consulta"};
};

} // namespace tvtest
