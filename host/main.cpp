// tesvarin-host: a desktop host for Tesvarin plug-in modules.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

#include "HostOptions.h"
#include "HostWindow.h"
#include "PluginModule.h"
#include "Screenshot.h"

int main(int argc, char** argv) {
    // Plug-in windows are placed by the native id of a host widget; only that widget (and its
    // ancestors) need to become native.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tesvarin"));

    QString error;
    const QString exeDir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    const auto options = ParseHostOptions(QCoreApplication::arguments().mid(1), exeDir, &error);
    if (!options) {
        std::fprintf(stderr, "tesvarin-host: %s (try --help)\n", qPrintable(error));
        return 2;
    }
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

    THostWindow window(*options, std::move(modules));
    window.show();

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
