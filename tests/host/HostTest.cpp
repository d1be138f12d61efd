#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "HostOptions.h"
#include "PluginModule.h"
#include "support/firebird/TempDatabase.h"
#include "support/widgets/QtTestApp.h"

namespace {

TEST(HostOptions, DefaultsLieBesideTheExecutable) {
    QString error;
    qunsetenv("TV_DB_PASSWORD");
    const auto options = ParseHostOptions({}, QStringLiteral("/opt/tv/build/host"), &error);
    ASSERT_TRUE(options) << error.toStdString();
    // Beside the executable, in the build tree, and in the installed plug-in folder.
    ASSERT_EQ(options->PluginDirs.size(), 3);
    EXPECT_EQ(options->PluginDirs.mid(0, 2), (QStringList{QStringLiteral("/opt/tv/build/host"),
                                                          QStringLiteral("/opt/tv/build/src/plugin")}));
    EXPECT_TRUE(options->PluginDirs[2].startsWith(QStringLiteral("/opt/tv/build/lib/")));
    EXPECT_TRUE(options->PluginDirs[2].endsWith(QStringLiteral("/tesvarin/plugins")));
    EXPECT_EQ(options->Database, QStringLiteral("/opt/tv/build/demo/demo.fdb"));
    EXPECT_EQ(options->User, QStringLiteral("SYSDBA"));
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

int runHost(const QStringList& args, QString* errorOutput = nullptr) {
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OKV_INI"), QStringLiteral("/nonexistent/OKV.ini")); // direct mode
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
