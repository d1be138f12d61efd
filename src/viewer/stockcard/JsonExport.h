// JSON and text renderings for the command line: the movement list with its product and period,
// and the stock-chain audit (its summary and each break, also one break at a time for the
// whole-table audit). Texts are Windows-1252 inside and UTF-8 in the output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/Cp1252.h"
#include "platform/core/Progress.h"
#include "platform/files/ExportFile.h"
#include "viewer/stockcard/StockAudit.h"

class TClientDataSet;

struct TProductInfo {
    int32_t Codigo = 0;
    AnsiString Nome, Cor, Tipo;
};

// A JSON string of Windows-1252 text.
void AppendJsonString(std::string& out, std::string_view ansi);

// {"product":{"CODIGO":…,"NOME":…,"COR":…,"TIPO":…},"from":"YYYY-MM-DD"|null,"to":…,"rows":[{"DATA":…,
// "HORA":…,"QUANTIDADE":…,…}]}: every row in the list's current order, integers as numbers, NULL as
// null; one row a line.
void WriteMovementsJson(const TClientDataSet& movements, const TProductInfo& product,
                        std::optional<int32_t> from, std::optional<int32_t> to, TByteSink& out,
                        const TProgressFn& progress = {});

struct TMovementRows;

// The same row by row, for rows that come in batches: the head goes out when it is made, each Add
// writes one row of a packet, Finish closes the list and flushes.
class TMovementJsonWriter {
public:
    TMovementJsonWriter(const TProductInfo& product, std::optional<int32_t> from, std::optional<int32_t> to,
                        TByteSink& out, const TProgressFn& progress = {}, uint64_t total = 0);
    void Add(const TMovementRows& rows, uint32_t row);
    void Finish();

private:
    TByteSink& FOut;
    const TProgressFn& FProgress;
    uint64_t FTotal, FRows = 0;
    std::string FText;
};

// {"DATA":…,"HORA":…,"kind":"chain"|"arithmetic"|"null","expected":…,"found":…} (and "field" for a
// NULL).
void AppendBreakJson(std::string& out, const TStockBreak& b);
// The summary's members without the braces: "rows":N,"opening":…,"closing":…,"entries":…,"exits":…
void AppendSummaryJsonMembers(std::string& out, const TStockAuditSummary& s);
// {"rows":…,…,"breaks":[…]} with "CODIGO" first when a code is given.
void AppendAuditJson(std::string& out, const TStockAuditSummary& s,
                     std::optional<int32_t> codigo = std::nullopt);

// One line a break ("2024-01-03 10:00:00  quebra de encadeamento: esperado 2, encontrado 3"),
// then the summary, one figure a line; UTF-8.
std::string BreakText(const TStockBreak& b);
std::string AuditSummaryText(const TStockAuditSummary& s);
