// audit --all: every product's stock chain in one pass over MOV_PRODUTOS ordered by CODIGO,
// DATA, HORA (or over a range of CODIGO). One line of JSON for each product with breaks, in
// CODIGO order, then a closing summary line. Direct mode reads cursors that hold one movement at
// a time: one over the whole table, or with several jobs one cursor a range of CODIGO, in worker
// processes or on attachments of this process, the ranges read side by side and written in
// order. Web-server mode sends the one statement and audits its reply as it arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/tableaudit/MovementCursor.h"

class TByteSink;

namespace tesvarin {

class TSession;
class TProgress;

struct TTableAuditTotals {
    uint64_t Products = 0, Movements = 0, ProductsWithBreaks = 0;
};

// The jobs when none are asked for: on a Firebird server whose page cache holds the database,
// one a core (at most 8); otherwise one. Ranges read side by side pay only there: the movements
// lie in date order, so every range reads pages all over the table, and with a smaller cache, or
// on the embedded engine (one process, one page cache), they were slower than one cursor.
unsigned DefaultAuditJobs(TSession& session);

// What part of the table, and how the worker processes of a server database are started (no
// program: threads of this process instead).
struct TTableAuditScope {
    std::optional<TCodeRange> Codes;     // none: every product
    std::string Program, Database, User; // as given on the command line (UTF-8)
};

// Writes to out; errors of the output pass as EExportError, those of the database as Exception.
// jobs matters in direct mode only: with a server database, that many worker processes
// (AuditWorkers.h); with the embedded engine, that many attachments of this process.
TTableAuditTotals AuditWholeTable(TSession& session, TByteSink& out, TProgress& progress, unsigned jobs = 1,
                                  const TTableAuditScope& scope = {});

} // namespace tesvarin
