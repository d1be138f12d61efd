#include "TableAudit.h"

#include <string>

#include "MovementCursor.h"
#include "Progress.h"
#include "Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/files/ExportFile.h"
#include "viewer/stockcard/JsonExport.h"
#include "viewer/stockcard/MovementColumns.h"

namespace tesvarin {

namespace {

constexpr const char* kProductCodes = "SELECT DISTINCT CODIGO FROM MOV_PRODUTOS ORDER BY CODIGO";
constexpr const char* kProductMovements = "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL "
                                          "FROM MOV_PRODUTOS WHERE CODIGO = :xCODIGO "
                                          "ORDER BY DATA, HORA";

// One product's audit, its line written from the first break on.
class TProductLine {
public:
    TProductLine(TByteSink& out, TTableAuditTotals& totals) : FOut(out), FTotals(totals) {}

    void Start(int32_t codigo) {
        FCodigo = codigo;
        FAuditor.Finish();
        FOpen = false;
        ++FTotals.Products;
    }
    void Add(const TStockMovement& m) {
        FAuditor.Add(m);
        ++FTotals.Movements;
    }
    void End() {
        if (!FOpen) return;
        FLine += "],";
        AppendSummaryJsonMembers(FLine, FAuditor.Summary());
        FLine += "}\n";
        flush();
        ++FTotals.ProductsWithBreaks;
    }
    TStockAuditor& Auditor() { return FAuditor; }

private:
    void onBreak(const TStockBreak& b) {
        if (!FOpen) {
            FLine = "{\"CODIGO\":" + std::to_string(FCodigo) + ",\"breaks\":[";
            FOpen = true;
        } else {
            FLine += ',';
        }
        AppendBreakJson(FLine, b);
        if (FLine.size() > (1 << 16)) flush();
    }
    void flush() {
        FOut.Write(FLine);
        FLine.clear();
    }
    TByteSink& FOut;
    TTableAuditTotals& FTotals;
    int32_t FCodigo = 0;
    bool FOpen = false;
    std::string FLine;
    TStockAuditor FAuditor{[this](const TStockBreak& b) { onBreak(b); }};
};

} // namespace

TTableAuditTotals AuditWholeTable(TSession& session, TByteSink& out, TProgress& progress) {
    TTableAuditTotals totals;
    TProductLine line(out, totals);
    uint32_t row = 0;
    if (!session.WebServerMode()) {
        TLumoIBTransaction& transaction = session.Transaction();
        transaction.SetActive(false);
        transaction.SetActive(true);
        {
            TMovementCursor cursor(session.Database(), transaction);
            TCursorMovement m;
            bool any = false;
            int32_t current = 0;
            while (cursor.Next(m)) {
                if (!any || m.Codigo != current) {
                    if (any) line.End();
                    line.Start(m.Codigo);
                    current = m.Codigo;
                    any = true;
                    row = 0;
                }
                line.Add(TStockMovement{row++, m.Date, m.Time, m.Quantity, m.Before, m.After});
                if ((totals.Movements & 0xFFFF) == 0) progress.Show(totals.Movements, "movimentos lidos");
            }
            if (any) line.End();
        }
        transaction.Commit();
    } else {
        // The web server answers whole statements: the codes first, then each product in turn.
        TLumoIBQuery codes("Qry_Geral"), movements("Qry_Consulta");
        for (TLumoIBQuery* q : {&codes, &movements}) {
            q->Database = &session.Database();
            q->Transaction = &session.Transaction();
        }
        codes.SQL().SetText(kProductCodes);
        session.Run(codes);
        const TMovementRows list(codes);
        const TMovementColumnReader codigo =
            list.Packet && list.Packet->FieldCount() > 0
                ? TMovementColumnReader(list.Packet->Column(0), list.Packet->Fields[0].DataType)
                : TMovementColumnReader();
        movements.SQL().SetText(kProductMovements);
        for (uint32_t i = 0; i < list.RowCount; ++i) {
            const auto code = codigo.Integer(i);
            if (!code) continue;
            movements.ParamByName("xCodigo").SetAsInteger(static_cast<int32_t>(*code));
            session.Run(movements);
            const TMovementRows rows(movements);
            line.Start(static_cast<int32_t>(*code));
            for (uint32_t r = 0; r < rows.RowCount; ++r)
                line.Add(TStockMovement{r, rows.Columns[kColData].Days(r), rows.Columns[kColHora].MsOfDay(r),
                                        rows.Columns[kColQuantidade].Integer(r),
                                        rows.Columns[kColEstoqueAnterior].Integer(r),
                                        rows.Columns[kColEstoqueAtual].Integer(r)});
            line.End();
            movements.DropData();
            progress.Show(totals.Movements, "movimentos lidos");
        }
    }
    progress.Done();
    return totals;
}

} // namespace tesvarin
