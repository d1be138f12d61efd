// bench_window [--full] [--dir DIR] [--repeat N]: the viewer's window end to end in direct mode,
// on Qt's offscreen platform: from the Consultar click to the grid painted with the movements of
// one product, against the fetch alone (the movement statement run through the window's kind
// of query, every row copied in). 100,000 rows, and with --full 1,000,000. The databases are
// those of bench_web (made here when missing).
#include <QApplication>
#include <QDate>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demodb/DemoDatabase.h"
#include "platform/core/Exception.h"
#include "platform/ui/MessageBox.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "plugin/PluginShell.h"
#include "support/BenchComponents.h"
#include "viewer/form/FormPrincipal.h"

extern "C" {
__attribute__((visibility("default"))) void SetLibOpen(int32_t) {}
__attribute__((visibility("default"))) void ResetLibOpen(int32_t) {}
}

namespace {

constexpr int32_t kCode = 7;
const QDate kFrom(2023, 1, 1), kTo(2025, 12, 31);

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The movement statement through a query in direct mode, as Consultar runs it.
double fetch(const std::string& db, int& rows) {
    benchsupport::TBenchComponents components(db);
    components.Database.Params.Add("password="); // as the window passes the host's empty password
    const auto start = std::chrono::steady_clock::now();
    components.Consultar(kCode, EncodeDate(kFrom.year(), kFrom.month(), kFrom.day()),
                         EncodeDate(kTo.year(), kTo.month(), kTo.day()));
    rows = components.Query.RecordCount();
    return since(start);
}

// One Consultar click in an open window, until the grid has painted.
double consultar(TFormPrincipal& form, int& rows) {
    form.eCodigo->setText(QString::number(kCode));
    form.D1->SetDate(kFrom);
    form.D2->SetDate(kTo);
    const auto start = std::chrono::steady_clock::now();
    form.BtConsultar->click();
    form.Grade->viewport()->repaint();
    QApplication::processEvents();
    const double t = since(start);
    rows = form.Grade->model()->rowCount();
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<int64_t> sizes{100000};
    std::string dir = "/tmp/tv-bench-web";
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--full")
            sizes = {100000, 1000000};
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_window [--full] [--dir DIR] [--repeat N]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    RecordingMessageBoxes boxes; // a failing click reports in a box: count it, never block
    ScopedMessageBoxes scope(boxes);
    const std::string ini = dir + "/window-direct.ini";
    std::filesystem::create_directories(dir);
    std::ofstream(ini) << "[General]\r\nWebServerActive=0\r\n";
    setenv("OKV_INI", ini.c_str(), 1);
    std::printf("| rows | fetch alone (s) | Consultar to painted grid (s) | ratio | target "
                "|\n|---:|---:|---:|---:|---|\n");
    try {
        for (int64_t n : sizes) {
            const std::string db = dir + "/web-" + std::to_string(n) + ".fdb";
            if (!std::filesystem::exists(db)) {
                demodb::GeneratorOptions gen;
                gen.singleProduct = kCode;
                gen.movements = n;
                std::fprintf(stderr, "making %s ...\n", db.c_str());
                demodb::writeDemoDatabase(db, gen, false);
            }
            int fetched = 0, shown = 0;
            double alone = 1e100, window = 1e100;
            for (int r = 0; r < repeat; ++r)
                alone = std::min(alone, fetch(db, fetched));
            QWidget host;
            host.resize(1200, 800);
            host.show();
            TFormPrincipal* form = OpenPluginWindow("Movimento", static_cast<uintptr_t>(host.winId()), 5,
                                                    db.c_str(), "SYSDBA", "");
            if (!form) {
                std::fprintf(stderr, "bench_window: the window did not open\n");
                return 1;
            }
            for (int r = 0; r < repeat; ++r)
                window = std::min(window, consultar(*form, shown));
            form->close();
            QApplication::processEvents();
            if (shown != fetched || !boxes.Boxes.empty()) {
                std::fprintf(stderr, "bench_window: the grid shows %d rows, the fetch %d%s%s\n", shown,
                             fetched, boxes.Boxes.empty() ? "" : "; box: ",
                             boxes.Boxes.empty() ? "" : boxes.Boxes.front().Text.c_str());
                return 1;
            }
            std::printf("| %d | %.3f | %.3f | %.2fx | <= 1.1x |\n", fetched, alone, window, window / alone);
            std::fprintf(stderr,
                         "RESULT|window, Consultar to painted grid, %d rows, vs the fetch alone|%.3f s|%.3f "
                         "s|%.2f|<= 1.1x\n",
                         fetched, window, alone, window / alone);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_window: %s\n", e.what());
        return 1;
    }
    return 0;
}
