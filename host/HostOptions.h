// The host program's command line: where the plug-ins are, the database and credentials handed
// to them, which plug-in to open at start, and the screenshot run.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

struct THostOptions {
    QStringList PluginDirs;
    QString Database; // empty when not given: DatabaseSetting.h decides
    QString User;     // likewise
    QString Password;
    QString Open;       // Description of the plug-in to open at start
    QString Screenshot; // PNG file to write, empty for a normal run
    int Code = 1;       // product code looked up by the screenshot run
    QDate From, To;     // date range of the screenshot run
    int QuitAfterMs = -1;
    bool Help = false;
    bool ListPlugins = false; // print the plug-ins found and quit
    QString HelpText;
};

// Parses the arguments (without the program name). exeDir is the executable's folder, for the
// defaults (the plug-in folders of DefaultPluginFolders); the environment is consulted for
// TV_DB_PASSWORD. Returns nothing and sets *error on bad input.
std::optional<THostOptions> ParseHostOptions(const QStringList& arguments, const QString& exeDir,
                                             QString* error);
