#include "viewer/report/StreamedReports.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "platform/core/Exception.h"
#include "viewer/report/MovementReportTemplate.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/stockcard/StockAudit.h"

namespace streamed_reports {
namespace {

using report::TPageFeed;

report::TPrepareContext contextOf(const report::TReport& r, std::size_t totalPages) {
    return {r.DateText(), r.TimeText(), totalPages, {}};
}

void attach(report::TReport& r, const char* link, report::IReportDataSource& source) {
    report::TReportDataLink* l = r.FindDataLink(link);
    if (!l) throw Exception(r.Name + ": conjunto de dados " + link + " n\xE3o encontrado");
    l->Source = &source;
}

// What identifies the rows a pass read: their count and a hash of every value.
struct TRowsPrint {
    uint64_t Rows = 0;
    uint64_t Hash = 14695981039346656037ull;

    void mix(uint64_t v) { Hash = (Hash ^ v) * 1099511628211ull; }
    void Add(const TDataPacket& packet, uint32_t row) {
        ++Rows;
        for (int c = 0; c < packet.FieldCount(); ++c) {
            const TColumn& column = packet.Column(c);
            if (column.IsNull(row)) {
                mix(0x9E3779B97F4A7C15ull);
                continue;
            }
            switch (column.Storage()) {
            case TStorage::Int32:
                mix(static_cast<uint32_t>(column.Int32(row)));
                break;
            case TStorage::Int64:
                mix(static_cast<uint64_t>(column.Int64(row)));
                break;
            case TStorage::Float64: {
                const double v = column.Float64(row);
                uint64_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                mix(bits);
                break;
            }
            case TStorage::Text:
                mix(std::hash<std::string_view>{}(column.Text(row)));
                break;
            }
        }
    }
    bool operator==(const TRowsPrint&) const = default;
};

// The stock card's rows: the movement fields of the row at hand and its break flags, found by an
// audit that runs along every pass.
class TCardRows : public TBatchReportRows {
public:
    TCardRows() : TBatchReportRows(stock_card_report::StockCardFields()) {}
    AnsiString DisplayText(const AnsiString& fieldName) const override {
        if (fieldName == "QUEBRA") return FFlag;
        return TBatchReportRows::DisplayText(fieldName);
    }

    // Reads the rows once, each audited and then given to onRow with its flags at hand;
    // onBatch sees each batch first.
    TStockAuditSummary Pass(const TListPass& rows, TRowsPrint& print, const std::function<void()>& onRow,
                            const std::function<void(const TMovementRows&)>& onBatch = {}) {
        TStockAuditor auditor([this](const TStockBreak& b) {
            if (!FFlag.empty()) FFlag += ", ";
            FFlag += stock_card_report::StockBreakFlag(b.Kind);
        });
        uint32_t position = 0;
        rows([&](const TListBatch& batch) {
            const TMovementRows movements(batch.Packet);
            if (onBatch) onBatch(movements);
            SetBatch(batch.Packet);
            const uint32_t count = batch.RowCount();
            for (uint32_t pos = 0; pos < count; ++pos) {
                const uint32_t r = batch.Row(pos);
                FFlag.clear();
                auditor.Add(StockMovementAt(movements, r, position++));
                SetRow(r);
                print.Add(batch.Packet, r);
                onRow();
            }
        });
        FBreaks = auditor.BreakCount();
        return auditor.Finish();
    }
    const AnsiString& Flag() const { return FFlag; }
    uint64_t Breaks() const { return FBreaks; }

private:
    AnsiString FFlag;
    uint64_t FBreaks = 0;
};

[[noreturn]] void rowsChanged() {
    throw Exception("os movimentos mudaram enquanto a ficha de estoque era gravada; grave-a de novo");
}

} // namespace

void MovementReportPages(report::TReport& relatorio, const TListPass& rows, const report::TPageSink& sink) {
    TBatchReportRows source(movement_report::MovementFields());
    attach(relatorio, "frxDBDataset1", source);
    auto feed = [&](TPageFeed& pages) {
        rows([&](const TListBatch& batch) {
            source.SetBatch(batch.Packet);
            const uint32_t count = batch.RowCount();
            for (uint32_t pos = 0; pos < count; ++pos) {
                source.SetRow(batch.Row(pos));
                pages.Row();
            }
        });
        return pages.Finish();
    };
    std::size_t total = 0;
    {
        TPageFeed counted(relatorio, contextOf(relatorio, 0), {});
        // The template shows no page count: one pass.
        if (counted.UsesTotalPages()) total = feed(counted);
    }
    TPageFeed pages(relatorio, contextOf(relatorio, total), sink);
    feed(pages);
}

void StockCardPages(report::TReport& ficha, const stock_card_report::TStockCardHeading& heading,
                    const TListPass& rows, const report::TPageSink& sink) {
    TCardRows source;
    attach(ficha, "frxStockCard", source);

    // The audit and the widest values, for the heading, the totals and the columns.
    TRowsPrint first;
    stock_card_report::TStockCardWidths widths;
    const TStockAuditSummary audit = source.Pass(
        rows, first,
        [&] {
            if (!source.Flag().empty()) widths.AddFlag(source.Flag());
        },
        [&](const TMovementRows& batch) { widths.Add(batch); });
    stock_card_report::SetStockCardHeading(ficha, heading, audit, source.Breaks(), widths.Widest());

    std::size_t total = 0;
    {
        TPageFeed counted(ficha, contextOf(ficha, 0), {});
        if (counted.UsesTotalPages()) {
            TRowsPrint again;
            source.Pass(rows, again, [&] { counted.Row(); });
            if (!(again == first)) rowsChanged();
            total = counted.Finish();
        }
    }
    TPageFeed pages(ficha, contextOf(ficha, total), sink);
    TRowsPrint last;
    source.Pass(rows, last, [&] { pages.Row(); });
    if (!(last == first)) rowsChanged();
    pages.Finish();
}

} // namespace streamed_reports
