// Benchmark of the report engine: preparing and exporting to PDF the movement report of 10,000
// and 100,000 rows against reportlab drawing the same table layout, and the time to open the
// preview for 100,000 rows against 100 rows. Prints the times and their ratios side by side.
// With --full it adds the report of 1,000,000 rows, with the peak resident memory of preparing
// and exporting it against the memory its rows take.
//   report_bench [--full] [--rows-only] [--keep DIR]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/report/PreviewWindow.h"
#include "platform/report/ReportExport.h"
#include "viewer/report/MovementReportTemplate.h"

namespace {

// Generated movement rows, the same as the peer script generates.
class TBenchRows : public report::IReportDataSource {
public:
    explicit TBenchRows(std::size_t n) {
        FRows.reserve(n);
        char date[16], time[16];
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(date, sizeof date, "%02zu/%02zu/2024", i % 28 + 1, i / 28 % 12 + 1);
            std::snprintf(time, sizeof time, "%02zu:%02zu:%02zu", i / 3600 % 24, i / 60 % 60, i % 60);
            FRows.push_back({date, time, std::to_string(i % 97 + 1), std::to_string(i), std::to_string(i + 1),
                             i % 2 ? "VEN" : "ENT", "USER" + std::to_string(i % 7),
                             "192.168.0." + std::to_string(i % 250), "PROC"});
        }
    }
    bool Open() override { return true; }
    void First() override { FRow = 0; }
    void Next() override { ++FRow; }
    bool Eof() const override { return FRow >= FRows.size(); }
    std::vector<AnsiString> FieldNames() const override { return movement_report::MovementFields(); }
    AnsiString DisplayText(const AnsiString& name) const override {
        const auto& fields = movement_report::MovementFields();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (strcasecmp(fields[i].c_str(), name.c_str()) == 0) return FRows[FRow][i];
        return {};
    }

private:
    std::vector<std::vector<AnsiString>> FRows;
    std::size_t FRow = 0;
};

struct TPrepared {
    std::unique_ptr<TBenchRows> rows;
    std::unique_ptr<report::TReport> report;
};

TPrepared prepare(std::size_t n) {
    TPrepared p{std::make_unique<TBenchRows>(n), movement_report::CreateRelatorio()};
    p.report->FindDataLink("frxDBDataset1")->Source = p.rows.get();
    p.report->FindMemo("Memo28")->SetPlainText(u"123 - PRODUTO  COR - TIPO");
    if (!p.report->PrepareReport()) std::fprintf(stderr, "%s\n", p.report->ErrorText().c_str());
    return p;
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
// of preparing and exporting beyond what the rows themselves take.
void millionRows(const QString& dir) {
    constexpr std::size_t n = 1'000'000;
    const long before = statusKiB("VmRSS:");
    auto rows = std::make_unique<TBenchRows>(n);
    const long withRows = statusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    QElapsedTimer t;
    t.start();
    TPrepared p{std::move(rows), movement_report::CreateRelatorio()};
    p.report->FindDataLink("frxDBDataset1")->Source = p.rows.get();
    p.report->FindMemo("Memo28")->SetPlainText(u"123 - PRODUTO  COR - TIPO");
    if (!p.report->PrepareReport()) std::fprintf(stderr, "%s\n", p.report->ErrorText().c_str());
    report::ExportToPdf(*p.report->PreparedPages(), QDir(dir).filePath("ours-1000000.pdf"));
    const double ours = static_cast<double>(t.nsecsElapsed()) / 1e9;
    const double peak = double(statusKiB("VmHWM:") - withRows) * 1024;
    const double dataset = double(withRows - before) * 1024;
    const double peer = peerSeconds(n, QDir(dir).filePath("reportlab-1000000.pdf"));
    std::printf("%8zu rows: prepare + pdf %.3f s, reportlab %.3f s; peak memory +%.1f MB, rows %.1f MB\n", n,
                ours, peer, peak / 1e6, dataset / 1e6);
    if (peer > 0)
        std::fprintf(stderr,
                     "RESULT|movement report to PDF, %zu rows, vs reportlab|%.3f s|%.3f s|%.2f|<= 0.4x\n", n,
                     ours, peer, ours / peer);
    std::fprintf(
        stderr,
        "RESULT|movement report to PDF, %zu rows, peak memory vs its rows|%.1f MB|%.1f MB|%.2f|<= 2x\n", n,
        peak / 1e6, dataset / 1e6, peak / dataset);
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
