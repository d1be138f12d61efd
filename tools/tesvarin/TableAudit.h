// audit --all: every product's stock chain in one pass over MOV_PRODUTOS ordered by CODIGO,
// DATA, HORA. One line of JSON for each product with breaks, streamed as its breaks are found,
// then a closing summary line. Direct mode reads one cursor, holding one movement at a time;
// web-server mode asks for the list of product codes and then each product's movements.
#pragma once

#include <cstdint>

class TByteSink;

namespace tesvarin {

class TSession;
class TProgress;

struct TTableAuditTotals {
    uint64_t Products = 0, Movements = 0, ProductsWithBreaks = 0;
};

// Writes to out; errors of the output pass as EExportError, those of the database as Exception.
TTableAuditTotals AuditWholeTable(TSession& session, TByteSink& out, TProgress& progress);

} // namespace tesvarin
