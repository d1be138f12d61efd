// audit --all: every product's stock chain in one pass over MOV_PRODUTOS ordered by CODIGO,
// DATA, HORA. One line of JSON for each product with breaks, in CODIGO order, then a closing
// summary line. Direct mode reads cursors that hold one movement at a time: one over the whole
// table, or with several jobs one cursor a range of CODIGO on an attachment of its own, the
// ranges read side by side and written in order. Web-server mode asks for the list of product
// codes and then each product's movements.
#pragma once

#include <cstdint>

class TByteSink;

namespace tesvarin {

class TSession;
class TProgress;

struct TTableAuditTotals {
    uint64_t Products = 0, Movements = 0, ProductsWithBreaks = 0;
};

// The jobs when none are asked for: one. Ranges read side by side pay only where the server's page
// cache holds the table (the movements lie in date order, so every range reads pages all over
// it); with Firebird's default cache, and on the embedded engine, they were slower than one
// cursor.
unsigned DefaultAuditJobs();

// Writes to out; errors of the output pass as EExportError, those of the database as Exception.
// jobs matters in direct mode only.
TTableAuditTotals AuditWholeTable(TSession& session, TByteSink& out, TProgress& progress, unsigned jobs = 1);

} // namespace tesvarin
