// tesvarin: the stock-movement viewer's data on the command line, for scripts and cron. It
// connects with the window's own components (the settings file decides direct or web-server
// mode), looks the product up as the window does and exports its movements (csv, json, xlsx,
// pdf), audits their stock chain (one product, or the whole table), or draws the stock chart.
// Exit codes: 0 done, 1 breaks found, 2 bad usage, 3 product not found, 4 database, connection,
// exchange or output error; 143 and 130 when SIGTERM or SIGINT ended it (nothing is left under
// the output's name).
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "HelpText.h"
#include "Interruption.h"
#include "MovementBatches.h"
#include "Progress.h"
#include "ReportOutput.h"
#include "Session.h"
#include "TableAudit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/files/ExportFile.h"
#include "viewer/stockcard/CsvExport.h"
#include "viewer/stockcard/JsonExport.h"
#include "viewer/stockcard/StockAudit.h"
#include "viewer/stockcard/XlsxExport.h"

using namespace tesvarin;

namespace {

// The literal is split after \xAD because a hex escape takes every hex digit that follows; joined
// up, the d and a of "da" would be read as part of the escape.
constexpr const char* kStdoutName = "sa\xC3\xAD"
                                    "da padr\xC3\xA3o"; // UTF-8: "saída padrão"

void fail(const std::string& utf8) {
    std::fprintf(stderr, "tesvarin: %s\n", utf8.c_str());
}

// Writes through a sink into the output file or standard output, complete or not at all.
template <class Write> void toOutput(const TCommand& c, Write&& write) {
    if (c.ToStdout()) {
        TFdSink out(STDOUT_FILENO, kStdoutName);
        write(static_cast<TByteSink&>(out));
        out.Flush();
        return;
    }
    TExportFile file(c.Output);
    write(file.Sink());
    TInterruption::Check();
    file.Commit();
}

TProgressFn writtenRows(TProgress& progress) {
    return [&progress](uint64_t rows, uint64_t) {
        progress.Show(rows, "linhas gravadas");
        return true;
    };
}

// A writer of rows one at a time over the list read in batches, in the order asked.
template <class Writer>
void streamRows(TSession& session, const TCommand& c, const TProductInfo& product, Writer& writer) {
    ReadMovementBatches(session, product.Codigo, c.From, c.To, c.Sort, [&](const TMovementRows& rows) {
        for (uint32_t r = 0; r < rows.RowCount; ++r)
            writer.Add(rows, r);
    });
    writer.Finish();
}

// The chart, reduced as the rows come.
int drawChart(const TCommand& c, TSession& session, const TProductInfo& product, TProgress& progress) {
    TChartRows rows(session, product.Codigo, c.From, c.To,
                    [&progress](uint64_t read) { progress.Show(read, "linhas lidas"); });
    WriteStockChartPng(rows, product, c.From, c.To, c.Output);
    progress.Done();
    return kDone;
}

// The pdf outputs, over the list read as many times as they need and never held: the movement
// report in the list's order (--sort included), the stock card in date and time order, every one
// of its passes in the first one's snapshot of the rows.
int exportPdf(const TCommand& c, TSession& session, const TProductInfo& product, TProgress& progress) {
    const bool card = c.Layout == TLayout::StockCard;
    TReading reading = TReading::NewTransaction;
    const TListPass rows = [&](const std::function<void(const TListBatch&)>& onBatch) {
        uint64_t read = 0;
        ReadMovementBatches(
            session, product.Codigo, c.From, c.To, card ? std::nullopt : c.Sort,
            [&](const TMovementRows& batch) {
                if (batch.Packet) onBatch(TListBatch{*batch.Packet});
                read += batch.RowCount;
                progress.Show(read, "linhas lidas");
            },
            reading);
        reading = TReading::SameTransaction;
    };
    if (card)
        WriteStockCardPdf(rows, product, c.From, c.To, c.Output);
    else
        WriteMovementReportPdf(rows, product, c.Output);
    progress.Done();
    return kDone;
}

int exportMovements(const TCommand& c, TSession& session, const TProductInfo& product, TProgress& progress) {
    const TProgressFn written = writtenRows(progress);
    switch (c.Format) {
    case TFormat::Csv: {
        TCsvOptions options = TCsvOptions::Rfc4180(c.Delimiter);
        options.Progress = written;
        toOutput(c, [&](TByteSink& out) {
            TMovementCsvWriter writer(options, out);
            streamRows(session, c, product, writer);
        });
        break;
    }
    case TFormat::Json:
        toOutput(c, [&](TByteSink& out) {
            TMovementJsonWriter writer(product, c.From, c.To, out, written);
            streamRows(session, c, product, writer);
        });
        break;
    case TFormat::Xlsx: {
        TXlsxOptions options;
        options.Heading = {product.Codigo, product.Nome, c.From, c.To};
        options.Progress = written;
        toOutput(c, [&](TByteSink& out) {
            TMovementXlsxWriter writer(options, out);
            if (c.Sort) {
                // The summary's audit takes the movements in date order, each break named by its
                // line in the sorted sheet.
                writer.Finish(ReadSortedMovements(session, product.Codigo, c.From, c.To, *c.Sort,
                                                  [&](const TMovementRows& batch) {
                                                      for (uint32_t r = 0; r < batch.RowCount; ++r)
                                                          writer.Add(batch, r);
                                                  }));
                return;
            }
            TStockAuditor auditor;
            uint32_t position = 0;
            ReadMovementBatches(session, product.Codigo, c.From, c.To, std::nullopt,
                                [&](const TMovementRows& batch) {
                                    for (uint32_t r = 0; r < batch.RowCount; ++r) {
                                        writer.Add(batch, r);
                                        auditor.Add(StockMovementAt(batch, r, position++));
                                    }
                                });
            writer.Finish(auditor.Finish());
        });
        break;
    }
    case TFormat::Pdf:
        return exportPdf(c, session, product, progress);
    case TFormat::Text:
        break;
    }
    progress.Done();
    return kDone;
}

// The audit of one product over its movements in DATA, HORA order, one batch at a time (the sort
// does not change the chain).
int auditMovements(const TCommand& c, TSession& session, const TProductInfo& product, TProgress& progress) {
    TStockAuditor auditor;
    uint64_t read = 0;
    ReadMovementBatches(session, product.Codigo, c.From, c.To, std::nullopt, [&](const TMovementRows& rows) {
        for (uint32_t r = 0; r < rows.RowCount; ++r)
            auditor.Add(StockMovementAt(rows, r, static_cast<uint32_t>(read++)));
        progress.Show(read, "linhas lidas");
    });
    progress.Done();
    const TStockAuditSummary summary = auditor.Finish();
    std::string text;
    if (c.Format == TFormat::Json) {
        AppendAuditJson(text, summary);
        text += '\n';
    } else {
        for (const TStockBreak& b : summary.Breaks)
            text += BreakText(b) + '\n';
        text += AuditSummaryText(summary);
    }
    TFdSink out(STDOUT_FILENO, kStdoutName);
    out.Write(text);
    out.Flush();
    return summary.Breaks.empty() ? kDone : kBreaks;
}

int auditAll(const TCommand& c, TSession& session, TProgress& progress) {
    TFdSink out(STDOUT_FILENO, kStdoutName);
    // Worker processes run this program again, as the one installed or built.
    const TTableAuditScope scope{c.Codes, "/proc/self/exe", c.Database, c.User};
    const TTableAuditTotals totals =
        AuditWholeTable(session, out, progress, c.Jobs ? *c.Jobs : DefaultAuditJobs(session), scope);
    out.Write("{\"products\":" + std::to_string(totals.Products) +
              ",\"movements\":" + std::to_string(totals.Movements) +
              ",\"products_with_breaks\":" + std::to_string(totals.ProductsWithBreaks) + "}\n");
    out.Flush();
    return totals.ProductsWithBreaks ? kBreaks : kDone;
}

// The session whose running statement a signal cancels.
std::mutex sessionLock;
TSession* runningSession = nullptr;

class TRunningSession {
public:
    explicit TRunningSession(TSession& session) {
        std::lock_guard<std::mutex> guard(sessionLock);
        runningSession = &session;
    }
    ~TRunningSession() {
        std::lock_guard<std::mutex> guard(sessionLock);
        runningSession = nullptr;
    }
    TRunningSession(const TRunningSession&) = delete;
    TRunningSession& operator=(const TRunningSession&) = delete;
};

void cancelRunningStatement() {
    std::lock_guard<std::mutex> guard(sessionLock);
    if (runningSession) runningSession->Database().CancelRunningCall();
}

int run(const TCommand& c) {
    TProgress progress(c.Quiet);
    TSession session(c.Database, c.User);
    const TRunningSession running(session);
    if (c.All) return auditAll(c, session, progress);

    const std::optional<TProductInfo> product = session.Lookup(*c.Product);
    if (!product) {
        std::fprintf(stderr, "Produto n\xC3\xA3o encontrado\n");
        return kNotFound;
    }
    switch (c.Verb) {
    case TVerb::Export:
        return exportMovements(c, session, *product, progress);
    case TVerb::Audit:
        return auditMovements(c, session, *product, progress);
    case TVerb::Chart:
        return drawChart(c, session, *product, progress);
    }
    return kDone;
}

} // namespace

int main(int argc, char** argv) {
    TInterruption::BlockSignals();
    TInterruption::Watch(cancelRunningStatement);
    // The system's texts (strerror's, inside Firebird's and libcurl's) in the user's language;
    // numbers in the C form, whatever the environment says.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    TCommand command;
    try {
        command = ParseCommandLine(argc - 1, argv + 1);
    } catch (const TUsageError& e) {
        fail(e.what());
        std::fputs(UsageText().c_str(), stderr);
        return kUsage;
    }
    if (command.Help) {
        const std::string help =
            HelpText(command.VerbGiven ? std::optional<TVerb>(command.Verb) : std::nullopt);
        std::fputs(help.c_str(), stdout);
        return kDone;
    }
    if (command.Quiet) KeepQtQuiet();
    int exit = kFailure;
    try {
        exit = run(command);
    } catch (const Exception& e) {
        // Stopped by a signal: whatever the work failed with (a cancelled statement, a stopped
        // row loop) is that.
        if (TInterruption::Signal() != 0) {
            fail("interrompido");
            StopOffscreenPainting();
            return TInterruption::ExitCode();
        }
        fail(cp1252::toUtf8(e.Message()));
    } catch (const std::exception& e) {
        fail(e.what());
    }
    StopOffscreenPainting();
    return exit;
}
