#include "HostOptions.h"

#include <QCommandLineParser>

#include <cstdlib>

#include "PluginSearch.h"

std::optional<THostOptions> ParseHostOptions(const QStringList& arguments, const QString& exeDir,
                                             QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Host program for Tesvarin plug-in modules."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption plugins(
        QStringLiteral("plugins"),
        QStringLiteral("Folder with plug-in modules (may be given more than once)."), QStringLiteral("DIR"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Database handed to plug-ins: a file, host:path or host/port:path (default: the "
                       "[Host] setting)."),
        QStringLiteral("PATH"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("Database user (default: the [Host] setting, else SYSDBA)."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption password(
        QStringLiteral("password"),
        QStringLiteral("Database password (default: the environment variable TV_DB_PASSWORD, else empty)."),
        QStringLiteral("TEXT"));
    const QCommandLineOption open(QStringLiteral("open"),
                                  QStringLiteral("Open the plug-in with this description."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Open the plug-in, look up --code, save the window as PNG, quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption code(QStringLiteral("code"), QStringLiteral("Product code for --screenshot."),
                                  QStringLiteral("N"));
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("First date for --screenshot (yyyy-mm-dd; default two years ago)."),
        QStringLiteral("DATE"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("Last date for --screenshot (default today)."),
                                QStringLiteral("DATE"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after-ms"),
                                       QStringLiteral("Close every plug-in window and quit after this time."),
                                       QStringLiteral("MS"));
    const QCommandLineOption listPlugins(
        QStringLiteral("list-plugins"),
        QStringLiteral("Print the plug-ins found (category, description, file) and quit."));
    parser.addOptions(
        {help, listPlugins, plugins, database, user, password, open, screenshot, code, from, to, quitAfter});

    auto fail = [&](const QString& message) -> std::optional<THostOptions> {
        if (error) *error = message;
        return std::nullopt;
    };
    if (!parser.parse(QStringList{QStringLiteral("tesvarin-host")} + arguments))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));

    THostOptions options;
    options.Help = parser.isSet(help);
    options.ListPlugins = parser.isSet(listPlugins);
    options.HelpText = parser.helpText();
    options.PluginDirs = parser.values(plugins);
    if (options.PluginDirs.isEmpty()) options.PluginDirs = DefaultPluginFolders(exeDir);
    options.Database = parser.value(database);
    if (parser.isSet(user)) options.User = parser.value(user);
    if (parser.isSet(password)) {
        options.Password = parser.value(password);
    } else if (const char* fromEnvironment = std::getenv("TV_DB_PASSWORD")) {
        options.Password = QString::fromLocal8Bit(fromEnvironment);
    }
    options.Open = parser.value(open);
    options.Screenshot = parser.value(screenshot);

    if (parser.isSet(code)) {
        const QString text = parser.value(code);
        bool ok = text.size() <= 7 && !text.isEmpty();
        for (QChar c : text)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok)
            return fail(QStringLiteral("--code takes a product code of 1 to 7 digits, not \"%1\"").arg(text));
        options.Code = text.toInt();
    }
    const QDate today = QDate::currentDate();
    options.From = today.addYears(-2);
    options.To = today;
    auto date = [&](const QCommandLineOption& option, QDate& target) {
        if (!parser.isSet(option)) return true;
        target = QDate::fromString(parser.value(option), QStringLiteral("yyyy-MM-dd"));
        return target.isValid();
    };
    if (!date(from, options.From)) return fail(QStringLiteral("--from takes a date as yyyy-mm-dd"));
    if (!date(to, options.To)) return fail(QStringLiteral("--to takes a date as yyyy-mm-dd"));
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        options.QuitAfterMs = parser.value(quitAfter).toInt(&ok);
        if (!ok || options.QuitAfterMs < 0)
            return fail(QStringLiteral("--quit-after-ms takes a number of milliseconds"));
    }
    return options;
}
