// tesvarin-host: a desktop host for Tesvarin plug-in modules.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DatabaseDialog.h"
#include "HostOptions.h"
#include "HostWindow.h"
#include "PluginModule.h"
#include "PluginSearch.h"
#include "Screenshot.h"
#include "SignalHandling.h"

namespace {

// Whether Qt could open a window here: without any of these QApplication aborts.
bool displayPossible() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

int usageError(const QString& error) {
    std::fprintf(stderr, "tesvarin-host: %s (try --help)\n", qPrintable(error));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    THostSignals::Block();
    // The options are read before a window system is needed, so that --help, bad usage and
    // --list-plugins work without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString exeDir =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    QString error;
    auto options = ParseHostOptions(arguments, exeDir, &error);
    // Qt's own options (-platform, -style, ...) are taken out by QApplication, so a failure is
    // final only where no window could be opened anyway.
    if (!options && !displayPossible()) return usageError(error);

    std::unique_ptr<QCoreApplication> app;
    if (options && (options->Help || options->ListPlugins)) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        // Plug-in windows are placed by the native id of a host widget; only that widget (and its
        // ancestors) need to become native.
        QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Tesvarin"));
    options = ParseHostOptions(QCoreApplication::arguments().mid(1), exeDir, &error);
    if (!options) return usageError(error);
    if (options->Help) {
        std::fputs(qPrintable(options->HelpText), stdout);
        return 0;
    }

    QStringList problems;
    auto modules = FindPluginModules(options->PluginDirs, &problems);
    for (const QString& problem : problems)
        std::fprintf(stderr, "tesvarin-host: skipped %s\n", qPrintable(problem));

    if (options->ListPlugins) {
        for (const auto& module : modules)
            std::printf("%s\t%s\t%s\n", qPrintable(module->Category()), qPrintable(module->Description()),
                        qPrintable(module->Path()));
        return modules.empty() ? 1 : 0;
    }

    ResolveHostDatabaseAtStart(*options, exeDir);
    THostWindow window(*options, std::move(modules));
    window.show();
    const THostSignals stopSignals([&window](int signal) {
        window.close();
        QCoreApplication::exit(128 + signal);
    });

    int exitCode = 0;
    if (!options->Screenshot.isEmpty()) {
        QTimer::singleShot(0, &window, [&] {
            QString message;
            exitCode = RunScreenshot(window, *options, &message);
            if (exitCode != 0)
                std::fprintf(stderr, "tesvarin-host: screenshot failed: %s\n", qPrintable(message));
            window.close();
            QCoreApplication::exit(exitCode);
        });
    } else if (!options->Open.isEmpty()) {
        QTimer::singleShot(0, &window, [&] {
            const int index = window.FindModule(options->Open);
            if (index < 0) {
                std::fprintf(stderr, "tesvarin-host: no plug-in named \"%s\"\n", qPrintable(options->Open));
                return;
            }
            window.OpenPlugin(index);
        });
    }
    if (options->QuitAfterMs >= 0 && options->Screenshot.isEmpty()) {
        QTimer::singleShot(options->QuitAfterMs, &window, [&] {
            window.close();
            QCoreApplication::exit(0);
        });
    }
    const int rc = QApplication::exec();
    return exitCode != 0 ? exitCode : rc;
}
