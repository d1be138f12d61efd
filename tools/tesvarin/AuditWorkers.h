// The whole-table audit of a server database read by worker processes: each range of CODIGO is
// audited by a run of this program of its own (`audit --all --codes A:B --jobs 1`, with the
// parent's database, user, environment and settings file), at most jobs of them at a time, and
// their lines are written in CODIGO order. Processes, not threads: the Firebird client library
// serialises the calls of one process's connections, and they spent more time waiting for one
// another than reading.
#pragma once

#include <string>
#include <vector>

#include "TableAudit.h"
#include "viewer/tableaudit/MovementCursor.h"

class TByteSink;

namespace tesvarin {

class TProgress;

struct TWorkerCommand {
    std::string Program; // the program to run (this one: /proc/self/exe)
    std::string Database, User;
};

// Runs the ranges and writes their lines to out in order, adding their totals. A worker that
// fails stops the others (SIGTERM to the workers started here) and its message is the error
// (TSessionError); a signal to this program stops them too (TInterrupted). Memory holds the lines
// of at most 2 x jobs ranges.
void AuditInWorkers(const TWorkerCommand& command, const std::vector<TCodeRange>& ranges, unsigned jobs,
                    TByteSink& out, TTableAuditTotals& totals, TProgress& progress);

// The --codes text of a range (both ends included; an open end left empty).
std::string CodesArgument(const TCodeRange& range);

} // namespace tesvarin
