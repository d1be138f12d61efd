// Filtrar on a long list in memory: the visible rows of a 1M-movement list made into a list of
// their own (positions, sums and the copied rows) for a few filters, against the 100 ms budget;
// beside it, one pass that only reads the operation of every row.
//
// Usage: bench_filter [rows]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dataset/ClientDataSet.h"
#include "support/BenchTiming.h"
#include "viewer/filter/FilteredMovements.h"
#include "viewer/filter/MovementFilter.h"

namespace {

std::shared_ptr<TDataPacket> makeList(uint32_t rows) {
    auto p = std::make_shared<TDataPacket>();
    p->AddField({"DATA", ftDate});
    p->AddField({"HORA", ftTime});
    p->AddField({"QUANTIDADE", ftInteger});
    p->AddField({"ESTOQUE_ANTERIOR", ftInteger});
    p->AddField({"ESTOQUE_ATUAL", ftInteger});
    p->AddField({"OPERACAO", ftString, 3});
    p->AddField({"USUARIO", ftString, 20});
    p->AddField({"ENDERECO", ftString, 20});
    p->AddField({"PROCESSO", ftString, 500});
    const char* const ops[] = {"VEN", "COM", "DEV", "TRF", "AJU"};
    const char* const users[] = {"ANA", "BIA", "CARLOS", "DANI", "EDU", "FABIO", "GABI", "HUGO"};
    const char* const processes[] = {"Venda balc\xE3o pedido ", "Compra nota fiscal ",
                                     "Devolu\xE7\xE3o de cliente ", "Transfer\xEAncia entre lojas ",
                                     "Ajuste de invent\xE1rio "};
    p->Reserve(rows);
    int32_t stock = 1000;
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t kind = (i * 7 + i / 3) % 5;
        const int32_t qty = kind == 1 ? 12 : kind == 2 ? 1 : kind == 4 ? -1 : -3;
        p->Column(0).AppendInt32(static_cast<int32_t>(45000 + i / 500));
        p->Column(1).AppendInt32(static_cast<int32_t>((i % 500) * 100000));
        p->Column(2).AppendInt32(qty);
        p->Column(3).AppendInt32(stock);
        stock += qty;
        p->Column(4).AppendInt32(stock);
        p->Column(5).AppendText(ops[kind]);
        p->Column(6).AppendText(users[i % 8]);
        p->Column(7).AppendText("192.168.10.25");
        p->Column(8).AppendText(std::string(processes[kind]) + std::to_string(i));
        p->CommitRow();
    }
    return p;
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t rows = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    TClientDataSet list("Qry_Consulta");
    list.LoadPacket(makeList(rows));

    const double floor = benchsupport::BestOf(5, [&] {
        size_t n = 0;
        const TColumn& ops = list.Packet()->Column(5);
        for (uint32_t r = 0; r < rows; ++r)
            n += ops.Text(list.PhysicalRow(static_cast<int>(r)))[0] == 'V';
        if (n == 7) std::puts("");
    });

    struct TCase {
        const char* name;
        TMovementCriteria criteria;
    };
    TMovementCriteria noSales;
    noSales.Operations = std::vector<AnsiString>{"COM", "DEV", "TRF", "AJU"};
    TMovementCriteria user;
    user.User = "CARLOS";
    TMovementCriteria text;
    text.ProcessText = "devolucao";
    TMovementCriteria exits;
    exits.Direction = TMovementDirection::Exits;
    const TCase cases[] = {{"operations (80% kept)", noSales},
                           {"user (12% kept)", user},
                           {"text in Processo, without accents (20% kept)", text},
                           {"saidas (60% kept)", exits}};
    std::printf(
        "| filter | rows | visible | filtering (the visible rows copied) | the window's filter (rows shown) "
        "|\n|---|---|---|---|---|\n");
    double worst = 0;
    for (const TCase& c : cases) {
        size_t visible = 0;
        const double ms =
            benchsupport::BestOf(3, [&] { visible = FilterMovements(list, c.criteria).Positions.size(); });
        TFilteredMovements window(list);
        const double applied = benchsupport::BestOf(3, [&] {
            window.Clear();
            window.Apply(c.criteria);
        });
        worst = std::max(worst, applied);
        std::printf("| %s | %u | %zu | %.1f ms | %.1f ms |\n", c.name, rows, visible, ms, applied);
    }
    std::fprintf(stderr,
                 "RESULT|Filtrar %u rows: the slowest filter applied, vs the 100 ms budget|%.1f ms|100 "
                 "ms|%.2f|<= 1x\n",
                 rows, worst, worst / 100.0);
    std::fprintf(stderr,
                 "RESULT|Filtrar %u rows: the slowest filter applied, vs one pass over OPERACAO|%.1f ms|%.1f "
                 "ms|%.2f|-\n",
                 rows, worst, floor, worst / floor);
    return 0;
}
