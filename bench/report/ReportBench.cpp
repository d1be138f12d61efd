// Benchmark of the report engine: preparing and exporting to PDF the movement report of 10,000
// and 100,000 rows against reportlab drawing the same table layout, and the time to open the
// preview for 100,000 rows against 100 rows. Prints the times and their ratios side by side.
// With --full it adds the report of 1,000,000 rows, with the peak resident memory of preparing
// and exporting it against the memory of the loaded dataset its rows come from.
// The rows are a client dataset as the window holds them, read through the report's data link
// over it, with the texts the peer script writes.
//   report_bench [--full] [--keep DIR]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/ReportExport.h"
#include "support/common/MovementFields.h"
#include "viewer/report/DataSetReportRows.h"
#include "viewer/report/MovementReportTemplate.h"

namespace {

// Generated movement rows, the same as the peer script generates, in the movement statement's
// columns.
std::unique_ptr<TClientDataSet> movementRows(std::size_t n) {
    auto p = std::make_shared<TDataPacket>();
    tvtest::AddMovementFields(*p);
    p->Reserve(static_cast<uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const auto day = static_cast<unsigned>(i % 28 + 1), month = static_cast<unsigned>(i / 28 % 12 + 1);
        p->Column(0).AppendInt32(static_cast<int32_t>(EncodeDate(2024, month, day)));
        p->Column(1).AppendInt32(
            static_cast<int32_t>((i / 3600 % 24 * 3600 + i / 60 % 60 * 60 + i % 60) * 1000));
        p->Column(2).AppendInt32(static_cast<int32_t>(i % 97 + 1));
        p->Column(3).AppendInt32(static_cast<int32_t>(i));
        p->Column(4).AppendInt32(static_cast<int32_t>(i + 1));
        p->Column(5).AppendText(i % 2 ? "VEN" : "ENT");
        p->Column(6).AppendText("192.168.0." + std::to_string(i % 250));
        p->Column(7).AppendText("PROC");
        p->Column(8).AppendText("USER" + std::to_string(i % 7));
        p->CommitRow();
    }
    auto rows = std::make_unique<TClientDataSet>("Qry_Consulta");
    rows->LoadPacket(std::move(p));
    return rows;
}

struct TPrepared {
    std::unique_ptr<TClientDataSet> rows;
    std::unique_ptr<TDataSetReportRows> link;
    std::unique_ptr<report::TReport> report;
};

// The report over the rows, prepared.
TPrepared prepare(std::unique_ptr<TClientDataSet> rows) {
    TPrepared p{std::move(rows), nullptr, movement_report::CreateRelatorio()};
    p.link = std::make_unique<TDataSetReportRows>(*p.rows, movement_report::MovementFields());
    p.report->FindDataLink("frxDBDataset1")->Source = p.link.get();
    p.report->FindMemo("Memo28")->SetPlainText(u"123 - PRODUTO  COR - TIPO");
    if (!p.report->PrepareReport()) std::fprintf(stderr, "%s\n", p.report->ErrorText().c_str());
    return p;
}

TPrepared prepare(std::size_t n) {
    return prepare(movementRows(n));
}

double peerSeconds(std::size_t n, const QString& pdf) {
    const std::string cmd = "/usr/bin/python3 '" SOURCE_DIR "/reportlab_peer.py' " + std::to_string(n) +
                            " '" + pdf.toStdString() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[64] = {};
    const bool ok = std::fgets(buf, sizeof buf, p) != nullptr;
    pclose(p);
    return ok ? std::atof(buf) : -1;
}

long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// The report of a million rows: prepare plus PDF against reportlab, and the peak resident memory
// of preparing and exporting beyond what the process held with the rows loaded, against the
// loaded dataset (its packet's size, as the web benchmark counts it).
void millionRows(const QString& dir) {
    constexpr std::size_t n = 1'000'000;
    // Heap pages freed by the runs before would be reused unseen: give them back first.
    malloc_trim(0);
    const long before = statusKiB("VmRSS:");
    auto rows = movementRows(n);
    const double dataset = static_cast<double>(rows->Packet()->MemoryBytes());
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long withRows = statusKiB("VmRSS:");
    QElapsedTimer t;
    t.start();
    TPrepared p = prepare(std::move(rows));
    const double prepared = static_cast<double>(t.nsecsElapsed()) / 1e9;
    const long afterPrepare = statusKiB("VmHWM:");
    report::ExportToPdf(*p.report->PreparedPages(), QDir(dir).filePath("ours-1000000.pdf"));
    const double ours = static_cast<double>(t.nsecsElapsed()) / 1e9;
    const double peak = double(statusKiB("VmHWM:") - withRows) * 1024;
    const double peer = peerSeconds(n, QDir(dir).filePath("reportlab-1000000.pdf"));
    std::printf("%8zu rows: prepare %.3f s + pdf %.3f s = %.3f s, reportlab %.3f s; %zu pages\n", n, prepared,
                ours - prepared, ours, peer, p.report->PreparedPages()->PageCount());
    std::printf("          peak memory +%.1f MB (+%.1f MB after preparing); loaded dataset %.1f MB "
                "(resident growth when loading it %.1f MB)\n",
                peak / 1e6, double(afterPrepare - withRows) * 1024 / 1e6, dataset / 1e6,
                double(withRows - before) * 1024 / 1e6);
    if (peer > 0)
        std::fprintf(stderr,
                     "RESULT|movement report to PDF, %zu rows, vs reportlab|%.3f s|%.3f s|%.2f|<= 0.4x\n", n,
                     ours, peer, ours / peer);
    std::fprintf(stderr,
                 "RESULT|movement report to PDF, %zu rows, peak memory vs the loaded dataset|%.1f MB|%.1f "
                 "MB|%.2f|<= 2x\n",
                 n, peak / 1e6, dataset / 1e6, peak / dataset);
}

double previewOpenSeconds(const TPrepared& p) {
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        report::TReportPreviewWindow window(p.report->PreparedPages());
        window.resize(1280, 900);
        window.show();
        window.repaint();
        QApplication::processEvents();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FormatSettings() = TFormatSettings{}; // dd/mm/yyyy and hh:nn:ss, as the peer writes them
    QTemporaryDir tmp;
    QString dir = tmp.path();
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--keep") == 0) dir = QString::fromLocal8Bit(argv[i + 1]);
    QDir().mkpath(dir);

    std::printf("Movement report to PDF (prepare + export), seconds\n");
    std::printf("%8s %10s %10s %10s %12s %8s\n", "rows", "prepare", "pdf", "ours", "reportlab", "ratio");
    for (std::size_t n : {10'000u, 100'000u}) {
        QElapsedTimer t;
        t.start();
        auto p = prepare(n);
        const double prep = static_cast<double>(t.nsecsElapsed()) / 1e9;
        t.restart();
        const auto pdf = QDir(dir).filePath(QStringLiteral("ours-%1.pdf").arg(n));
        report::ExportToPdf(*p.report->PreparedPages(), pdf);
        const double exp = static_cast<double>(t.nsecsElapsed()) / 1e9;
        const double peer = peerSeconds(n, QDir(dir).filePath(QStringLiteral("reportlab-%1.pdf").arg(n)));
        std::printf("%8zu %10.3f %10.3f %10.3f %12.3f %7.2fx\n", n, prep, exp, prep + exp, peer,
                    peer > 0 ? peer / (prep + exp) : 0.0);
        // The machine-readable line for bench/run (ratio the other way round: ours / peer).
        if (peer > 0)
            std::fprintf(stderr,
                         "RESULT|movement report to PDF, %zu rows, vs reportlab|%.3f s|%.3f s|%.2f|< 1x\n", n,
                         prep + exp, peer, (prep + exp) / peer);
        if (n == 10'000u)
            report::ExportPageToPng(*p.report->PreparedPages(), 0, QDir(dir).filePath("page1.png"));
    }
    std::printf("(ratio = reportlab time / our time; above 1 means we are faster)\n\n");
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--full") == 0) millionRows(dir);

    std::printf("Opening the preview (window shown and first page painted), median of 5, seconds\n");
    auto small = prepare(100);
    auto large = prepare(100'000);
    const double a = previewOpenSeconds(small), b = previewOpenSeconds(large);
    std::printf("%12s %12s %8s\n", "100 rows", "100k rows", "ratio");
    std::printf("%12.4f %12.4f %7.2fx\n", a, b, b / a);
    std::fprintf(stderr, "RESULT|report preview opening, 100k rows vs 100 rows|%.4f s|%.4f s|%.2f|<= 2x\n", b,
                 a, b / a);
    std::printf("(target: 100k rows within 2x of 100 rows; pages %zu vs %zu)\n",
                small.report->PreparedPages()->PageCount(), large.report->PreparedPages()->PageCount());
    return 0;
}
