#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "HostOptions.h"
#include "HostWindow.h"
#include "PluginModule.h"
#include "PluginSearch.h"
#include "support/firebird/TempDatabase.h"
#include "support/widgets/QtTestApp.h"

namespace {

TEST(HostOptions, DefaultsAreThePluginFolders) {
    QString error;
    qunsetenv("TV_DB_PASSWORD");
    // Installed: the plug-in folder relative to the executable's, never the executable's own.
    const auto installed = ParseHostOptions({}, QStringLiteral("/opt/tv/usr/bin"), &error);
    ASSERT_TRUE(installed) << error.toStdString();
    ASSERT_EQ(installed->PluginDirs.size(), 1);
    EXPECT_TRUE(installed->PluginDirs[0].startsWith(QStringLiteral("/opt/tv/usr/lib/")));
    EXPECT_TRUE(installed->PluginDirs[0].endsWith(QStringLiteral("/tesvarin/plugins")));
    // Where the build made it: the build tree's plug-in folder as well.
    const QString buildHostDir = QFileInfo(QStringLiteral(TV_HOST_EXE)).absolutePath();
    EXPECT_TRUE(
        ParseHostOptions({}, buildHostDir, &error)->PluginDirs.contains(QStringLiteral(TV_PLUGIN_DIR)));
    EXPECT_FALSE(ParseHostOptions({}, buildHostDir, &error)->PluginDirs.contains(buildHostDir));

    const auto options = ParseHostOptions({}, QStringLiteral("/opt/tv/build/host"), &error);
    ASSERT_TRUE(options) << error.toStdString();
    // The database and user are decided later (DatabaseSetting.h).
    EXPECT_EQ(options->Database, QString());
    EXPECT_EQ(options->User, QString());
    EXPECT_EQ(options->Password, QString());
    EXPECT_EQ(options->To, QDate::currentDate());
    EXPECT_EQ(options->From, QDate::currentDate().addYears(-2));
}

TEST(HostOptions, PasswordComesFromTheEnvironmentUnlessGiven) {
    qputenv("TV_DB_PASSWORD", "s3cret");
    QString error;
    EXPECT_EQ(ParseHostOptions({}, QStringLiteral("."), &error)->Password, QStringLiteral("s3cret"));
    EXPECT_EQ(
        ParseHostOptions({QStringLiteral("--password"), QStringLiteral("x")}, QStringLiteral("."), &error)
            ->Password,
        QStringLiteral("x"));
    qunsetenv("TV_DB_PASSWORD");
}

TEST(HostOptions, BadValuesAreRefusedWithAMessage) {
    const QStringList cases[] = {
        {QStringLiteral("--code"), QStringLiteral("12a")},
        {QStringLiteral("--code"), QStringLiteral("12345678")},
        {QStringLiteral("--from"), QStringLiteral("2024-13-01")},
        {QStringLiteral("--to"), QStringLiteral("ontem")},
        {QStringLiteral("--quit-after-ms"), QStringLiteral("-5")},
        {QStringLiteral("--nonsense")},
        {QStringLiteral("stray")},
    };
    for (const QStringList& args : cases) {
        QString error;
        EXPECT_FALSE(ParseHostOptions(args, QStringLiteral("."), &error)) << args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    const auto ok =
        ParseHostOptions({QStringLiteral("--screenshot"), QStringLiteral("a.png"), QStringLiteral("--code"),
                          QStringLiteral("4711"), QStringLiteral("--from"), QStringLiteral("2023-01-31")},
                         QStringLiteral("."), &error);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Code, 4711);
    EXPECT_EQ(ok->From, QDate(2023, 1, 31));
}

TEST(PluginSearch, FindsTheModuleOnceAndSkipsFilesThatAreNoPlugins) {
    EnsureQApplication();
    QTemporaryDir dir;
    QFile bogus(dir.filePath(QStringLiteral("bogus.so")));
    ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a module");
    bogus.close();
    QStringList problems;
    const auto modules = FindPluginModules({QStringLiteral(TV_PLUGIN_DIR), dir.path(),
                                            QStringLiteral(TV_PLUGIN_DIR), QStringLiteral("/no/such")},
                                           &problems);
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0]->Description(), QStringLiteral("Tesvarin"));
    EXPECT_EQ(modules[0]->Category(), QString::fromUtf8("Relat\xC3\xB3rios"));
    EXPECT_EQ(modules[0]->SelectIcon(), 18);
    EXPECT_EQ(modules[0]->CategoryIcon(), 0);
    EXPECT_EQ(problems.size(), 1);
}

// A library planted in a plug-in folder, whose constructor leaves a marker, is kept out by the
// checks before loading; the module beside it still loads. The first case is the control: a copy
// that passes the checks does run, so the marker shows what loading would do.
TEST(PluginSearch, APlantedLibraryNeverRunsUnlessTheFolderAndTheFileAreTrusted) {
    EnsureQApplication();
    struct TCase {
        const char* Name;
        mode_t FileMode;    // 0: a symbolic link to the library instead of a copy
        bool OtherOwner;    // the copy belongs to nobody (needs root)
        mode_t FolderMode;  // of the plug-in folder
        mode_t TopMode;     // of the folder above it
        const char* Reason; // nullptr: loaded
    };
    const TCase cases[] = {
        {"trusted copy", 0644, false, 0755, 0700, nullptr},
        {"group-writable file", 0664, false, 0755, 0700, "writable by group or others"},
        {"world-writable file", 0646, false, 0755, 0700, "writable by group or others"},
        {"symbolic link", 0, false, 0755, 0700, "not a regular file"},
        {"another user's file", 0644, true, 0755, 0700, "neither root nor the user"},
        {"world-writable folder", 0644, false, 0777, 0700, "is writable by group or others"},
        {"folder above writable by others", 0644, false, 0755, 0777, "is writable by group or others"},
        {"folder above writable by others, sticky", 0644, false, 0755, 01777, nullptr},
    };
    const QString planted = QStringLiteral(TV_PLANTED_MODULE);
    auto mode = [](const QString& path, mode_t m) {
        return chmod(QFile::encodeName(path).constData(), m) == 0;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.OtherOwner && geteuid() != 0) continue;
        QTemporaryDir top;
        const QString folder = top.filePath(QStringLiteral("plugins"));
        const QString file = folder + QStringLiteral("/planted.so");
        const QString marker = top.filePath(QStringLiteral("ran"));
        ASSERT_TRUE(QDir().mkdir(folder));
        if (c.FileMode == 0) {
            ASSERT_TRUE(QFile::link(planted, file));
        } else {
            ASSERT_TRUE(QFile::copy(planted, file));
            ASSERT_TRUE(mode(file, c.FileMode));
        }
        if (c.OtherOwner) {
            ASSERT_EQ(chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        }
        ASSERT_TRUE(mode(folder, c.FolderMode) && mode(top.path(), c.TopMode));
        qputenv("TV_PLANTED_MARKER", QFile::encodeName(marker));
        QStringList problems;
        const auto modules = FindPluginModules({folder, QStringLiteral(TV_PLUGIN_DIR)}, &problems);
        qunsetenv("TV_PLANTED_MARKER");
        if (c.Reason) {
            EXPECT_FALSE(QFile::exists(marker)) << "the planted library ran";
            ASSERT_EQ(modules.size(), 1u);
            EXPECT_EQ(modules[0]->Description(), QStringLiteral("Tesvarin"));
            ASSERT_EQ(problems.size(), 1);
            EXPECT_TRUE(problems[0].contains(QLatin1String(c.Reason))) << problems[0].toStdString();
        } else {
            EXPECT_TRUE(QFile::exists(marker)) << "a trusted copy did not load";
        }
        ASSERT_TRUE(mode(top.path(), 0700));
    }
}

int runHost(const QStringList& args, QString* errorOutput = nullptr) {
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OKV_INI"), QStringLiteral("/nonexistent/OKV.ini")); // direct mode
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/nonexistent/config"));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(TV_HOST_EXE), args);
    if (!host.waitForFinished(60000)) {
        host.kill();
        host.waitForFinished();
        return -1;
    }
    if (errorOutput) *errorOutput = QString::fromLocal8Bit(host.readAllStandardError());
    return host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -2;
}

TEST(HostProgram, ScreenshotRunSavesThePictureOfTheHostWindow) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shot.png"));
    const tvtest::TempDatabase database;
    QString errors;
    EXPECT_EQ(runHost({QStringLiteral("--plugins"), QStringLiteral(TV_PLUGIN_DIR),
                       QStringLiteral("--database"), QString::fromStdString(database.path()),
                       QStringLiteral("--screenshot"), file, QStringLiteral("--code"), QStringLiteral("1")},
                      &errors),
              0)
        << errors.toStdString();
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1024, 700));
    // Somewhere below the menu and the page tab the styled grid titles show.
    bool titleColour = false;
    for (int y = 100; y < 300 && !titleColour; ++y)
        titleColour = image.pixelColor(20, y) == QColor(0x56, 0x7D, 0xB0);
    EXPECT_TRUE(titleColour);
}

TEST(HostProgram, OpensByDescriptionQuitsOnTimeAndRefusesBadOptions) {
    QString errors;
    EXPECT_EQ(runHost({QStringLiteral("--plugins"), QStringLiteral(TV_PLUGIN_DIR), QStringLiteral("--open"),
                       QStringLiteral("tesvarin"), QStringLiteral("--quit-after-ms"), QStringLiteral("300")},
                      &errors),
              0)
        << errors.toStdString();
    EXPECT_EQ(runHost({QStringLiteral("--plugins"), QStringLiteral(TV_PLUGIN_DIR),
                       QStringLiteral("--list-plugins")},
                      &errors),
              0)
        << errors.toStdString();
    EXPECT_EQ(
        runHost({QStringLiteral("--plugins"), QStringLiteral("/no/such"), QStringLiteral("--list-plugins")}),
        1);
    EXPECT_EQ(runHost({QStringLiteral("--code"), QStringLiteral("x")}, &errors), 2);
    EXPECT_TRUE(errors.contains(QStringLiteral("--code")));
    EXPECT_EQ(runHost({QStringLiteral("--plugins"), QStringLiteral("/no/such"),
                       QStringLiteral("--screenshot"), QStringLiteral("/tmp/never.png")}),
              2);
}

// Without a display (nothing in the environment but PATH) the options are still read: help,
// bad usage and the plug-in list need no window.
TEST(HostProgram, HelpBadOptionsAndThePluginListNeedNoDisplay) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* output; // expected in stdout, or for exit code 2 in stderr
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "--list-plugins"},
        {{QStringLiteral("--bogus")}, 2, "bogus"},
        {{QStringLiteral("--code"), QStringLiteral("x")}, 2, "--code"},
        {{QStringLiteral("--plugins"), QStringLiteral(TV_PLUGIN_DIR), QStringLiteral("--list-plugins")},
         0,
         "Tesvarin"},
    };
    for (const auto& c : cases) {
        QProcess host;
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"),
                   QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")));
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(TV_HOST_EXE), c.args);
        ASSERT_TRUE(host.waitForFinished(60000)) << c.args.join(' ').toStdString();
        const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(host.readAllStandardError());
        const auto what = c.args.join(' ').toStdString() + "\nstdout: " + out.toStdString() +
                          "\nstderr: " + err.toStdString();
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(host.exitCode(), c.exitCode) << what;
        EXPECT_TRUE((c.exitCode == 2 ? err : out).contains(QLatin1String(c.output))) << what;
    }
}

} // namespace

// The Janela menu lists the entries the current page's plug-in windows offer the host, and
// nothing else; choosing one runs the plug-in's own action.
TEST(HostWindow, JanelaListsTheEntriesTheCurrentPluginWindowOffers) {
    EnsureQApplication();
    THostWindow host(THostOptions{}, {});
    QMenu* menu = host.WindowMenu();
    ASSERT_NE(menu, nullptr);
    auto* page = new QWidget;
    host.Pages()->addTab(page, QStringLiteral("Tesvarin"));
    host.Pages()->setCurrentWidget(page);
    auto* window = new QWidget(page);
    int runs = 0;
    QAction* offered = new QAction(QStringLiteral("Confer\u00EAncia geral\u2026"), window);
    offered->setProperty(kHostMenuProperty, true);
    QObject::connect(offered, &QAction::triggered, [&runs] { ++runs; });
    new QAction(QStringLiteral("Copiar"), window); // the window's own, not offered
    Q_EMIT menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0], offered);
    menu->actions()[0]->trigger();
    EXPECT_EQ(runs, 1);
    // The window goes; the menu says there is nothing.
    delete window;
    Q_EMIT menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
}
