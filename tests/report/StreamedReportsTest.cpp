// The movement report and the stock card made as the rows are read, batch by batch, against the
// same reports prepared over the rows loaded (the window's Imprimir and Ficha): the same pages,
// object for object and text for text, over rows with NULLs, breaks of the stock chain, texts that
// wrap and numbers that shrink, in the packets' order and in a sorted list's order; and a stock
// card whose rows change between its passes is refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "stockcard/MovementFixture.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/report/DataSetReportRows.h"
#include "viewer/report/MovementReportTemplate.h"
#include "viewer/report/StockCardReportTemplate.h"
#include "viewer/report/StreamedReports.h"

namespace {

using stockcard_test::Day;
using stockcard_test::Ms;
using stockcard_test::TRow;

// Pages across several batches: a NULL date first (the movement order puts it there), breaks
// of every kind, NULL values, processes long enough to wrap, a number too wide for its column,
// two movements at the same moment.
std::vector<TRow> Movements(int count) {
    std::vector<TRow> rows;
    if (count == 0) return rows;
    rows.push_back({std::nullopt, std::nullopt, 5, 100, 105, "ENT", "ana", "10.0.0.1", "Sem data"});
    int32_t stock = 105;
    for (int i = 1; i < count; ++i) {
        TRow r;
        r.Date = Day(2024, 1, 1) + i / 3;
        r.Time = Ms(8 + i % 3, i % 60);
        if (i == 50) r.Time = rows.back().Time, r.Date = rows.back().Date;
        const int32_t q = i % 7 - 3 == 0 ? 4 : i % 7 - 3;
        r.Anterior = i % 17 == 0 ? stock + 2 : stock;
        r.Atual = *r.Anterior + q;
        r.Quantidade = i % 23 == 0 ? q * 2 : q;
        if (i % 31 == 0) r.Quantidade.reset();
        if (i == 77) r.Quantidade = 1234567890;
        if (i % 41 == 0) r.Atual.reset();
        if (r.Atual) stock = *r.Atual;
        r.Operacao = q > 0 ? "ENT" : "SAI";
        r.Usuario = i % 4 == 0 ? "jo\xE3o" : "ana";
        r.Endereco = "192.168.0." + std::to_string(i % 250);
        r.Processo = i % 5 == 0 ? "Transfer\xEAncia para a filial " + std::to_string(i) +
                                      " com romaneio, confer\xEAncia e nota fiscal anexadas ao processo"
                                : "Venda " + std::to_string(i);
        rows.push_back(std::move(r));
    }
    return rows;
}

// The rows as a cursor hands them on: packets of a few rows each.
struct TBatches {
    TBatches(const std::vector<TRow>& rows, std::size_t size) {
        for (std::size_t at = 0; at < rows.size(); at += size)
            Packets.push_back(stockcard_test::MovementPacket(
                {rows.begin() + static_cast<long>(at),
                 rows.begin() + static_cast<long>(std::min(at + size, rows.size()))}));
    }
    TListPass Pass() const {
        return [this](const std::function<void(const TListBatch&)>& onBatch) {
            ++Passes;
            for (const auto& p : Packets)
                onBatch(TListBatch{*p});
        };
    }
    std::vector<std::shared_ptr<TDataPacket>> Packets;
    mutable int Passes = 0;
};

// The pages handed on, with the report they came with.
struct TCollected {
    report::TPageSink Sink() {
        return [this](const report::TPreparedReport& r, const report::TPreparedPage& page) {
            if (!Report) Report = std::make_unique<report::TPreparedReport>(r);
            Pages.push_back(page);
        };
    }
    std::unique_ptr<report::TPreparedReport> Report;
    std::vector<report::TPreparedPage> Pages;
};

void ExpectSamePages(const report::TPreparedReport& loaded, const TCollected& streamed) {
    ASSERT_TRUE(streamed.Report);
    EXPECT_EQ(streamed.Report->Title, loaded.Title);
    EXPECT_EQ(streamed.Report->PageWidth, loaded.PageWidth);
    EXPECT_EQ(streamed.Report->PageHeight, loaded.PageHeight);
    EXPECT_TRUE(streamed.Report->Looks == loaded.Looks);
    ASSERT_EQ(streamed.Pages.size(), loaded.PageCount());
    for (std::size_t p = 0; p < loaded.PageCount(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const auto want = loaded.Page(p);
        const auto& got = streamed.Pages[p];
        EXPECT_TRUE(got.Text == want->Text) << QString::fromStdU16String(got.Text).toStdString() << "\n----\n"
                                            << QString::fromStdU16String(want->Text).toStdString();
        ASSERT_EQ(got.Objects.size(), want->Objects.size());
        for (std::size_t i = 0; i < got.Objects.size(); ++i) {
            const auto &a = got.Objects[i], &b = want->Objects[i];
            EXPECT_TRUE(a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height &&
                        a.Look == b.Look && a.BandIndex == b.BandIndex && a.TextStart == b.TextStart &&
                        a.TextLength == b.TextLength)
                << "object " << i << " (" << loaded.Looks[b.Look].Name << ")";
        }
    }
}

class StreamedReports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        Saved = FormatSettings();
        FormatSettings() = TFormatSettings{};
    }
    void TearDown() override { FormatSettings() = Saved; }

    // A fixed [Date] and [Time], which tell the page count's passes apart: each page reads them anew.
    static void FixClock(report::TReport& r) {
        auto calls = std::make_shared<int>(0);
        r.SetClock([] { return AnsiString("04/01/2027"); },
                   [calls] { return AnsiString("08:0") + std::to_string(++*calls % 2) + ":00"; });
    }
    static std::unique_ptr<report::TReport> Relatorio() {
        auto r = movement_report::CreateRelatorio();
        r->FindMemo("Memo28")->SetPlainText(u"7 - Caf\u00E9 Preto - Gr\u00E3o");
        FixClock(*r);
        return r;
    }

    TFormatSettings Saved;
    const stock_card_report::TStockCardHeading Heading{"7 - Caf\xE9  Preto - Gr\xE3o", std::nullopt,
                                                       EncodeDate(2024, 12, 31)};
};

TEST_F(StreamedReports, MovementReportIsTheLoadedOnesPageForPage) {
    struct Case {
        const char* Name;
        int Rows;
        const char* Sort; // the list sorted in memory, handed on whole in its order
    };
    for (const Case& c : {Case{"several pages", 260, ""}, Case{"sorted", 260, "QUANTIDADE;USUARIO"},
                          Case{"no rows", 0, ""}}) {
        SCOPED_TRACE(c.Name);
        const std::vector<TRow> rows = Movements(c.Rows);
        TClientDataSet list("Qry_Consulta");
        list.LoadPacket(stockcard_test::MovementPacket(rows));
        if (*c.Sort) list.SetIndexFieldNames(c.Sort);
        auto loaded = Relatorio();
        TDataSetReportRows source(list, movement_report::MovementFields());
        loaded->FindDataLink("frxDBDataset1")->Source = &source;
        ASSERT_TRUE(loaded->PrepareReport()) << loaded->ErrorText();
        if (c.Rows > 0) {
            ASSERT_GT(loaded->PreparedPages()->PageCount(), 3u);
        }

        const TBatches batches(rows, 37);
        const TListPass sorted = [&](const std::function<void(const TListBatch&)>& onBatch) {
            onBatch(TListBatch{*list.Packet(), &list});
        };
        TCollected streamed;
        auto relatorio = Relatorio();
        streamed_reports::MovementReportPages(*relatorio, *c.Sort ? sorted : batches.Pass(), streamed.Sink());
        ExpectSamePages(*loaded->PreparedPages(), streamed);
        if (!*c.Sort) {
            EXPECT_EQ(batches.Passes, 1);
        }
    }
}

TEST_F(StreamedReports, StockCardIsTheLoadedOnePageForPage) {
    for (const int count : {260, 0}) {
        SCOPED_TRACE(count);
        const std::vector<TRow> rows = Movements(count);
        TClientDataSet list("Qry_Consulta");
        list.LoadPacket(stockcard_test::MovementPacket(rows));
        stock_card_report::TStockCardReport card(list);
        FixClock(card.Report());
        ASSERT_TRUE(card.Prepare(Heading)) << card.Report().ErrorText();
        const auto& loaded = *card.Report().PreparedPages();
        if (count > 0) {
            ASSERT_GT(loaded.PageCount(), 3u);
        }

        const TBatches batches(rows, 37);
        TCollected streamed;
        auto ficha = stock_card_report::CreateFichaEstoque();
        FixClock(*ficha);
        streamed_reports::StockCardPages(*ficha, Heading, batches.Pass(), streamed.Sink());
        ExpectSamePages(loaded, streamed);
        EXPECT_EQ(batches.Passes, 3);
    }
}

TEST_F(StreamedReports, AStockCardWhoseRowsChangeBetweenItsPassesIsRefused) {
    const std::vector<TRow> rows = Movements(120);
    std::vector<TRow> changed = rows;
    changed[60].Processo = "Venda corrigida";
    const TBatches before(rows, 37), after(changed, 37);
    int passes = 0;
    const TListPass pass = [&](const std::function<void(const TListBatch&)>& onBatch) {
        (passes++ == 0 ? before : after).Pass()(onBatch);
    };
    TCollected streamed;
    auto ficha = stock_card_report::CreateFichaEstoque();
    try {
        streamed_reports::StockCardPages(*ficha, Heading, pass, streamed.Sink());
        FAIL() << "changed rows were not seen";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("mudaram"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(streamed.Pages.empty());
}

} // namespace
