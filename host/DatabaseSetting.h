// The database the host hands its plug-ins, and the user it connects as: from the command line,
// else from the [Host] section of the user's own file or of the shared settings file, else (an
// interactive start) from the first-run dialog "Base de dados", which writes the user's file. The
// password is never read from or written to a file: it comes from the command line or
// TV_DB_PASSWORD, or is asked when the database is on a server.
#pragma once

#include <QString>

#include <optional>

#include "HostOptions.h"

struct THostDatabase {
    QString Database; // a file, host:path or host/port:path
    QString User;
};

// What the user answers; in the product the Qt dialogs (DatabaseDialog.h), in tests a fake.
class IDatabasePrompt {
public:
    virtual ~IDatabasePrompt() = default;
    // The dialog "Base de dados" filled with the suggestion; what the user accepted (checked by
    // DatabaseProblem and UserProblem), or nothing when cancelled.
    virtual std::optional<THostDatabase> AskDatabase(const THostDatabase& suggestion) = 0;
    // The password for the database and user, or nothing when cancelled.
    virtual std::optional<QString> AskPassword(const THostDatabase& database) = 0;
};

// Where the setting is looked for, in order, and what stands in when it is nowhere.
struct THostDatabaseSources {
    QString UserFile;         // the user's own file, which the dialog writes
    QString SharedFile;       // the settings file shared with the plug-in (OKV_INI, /etc/okv/OKV.ini)
    QString Fallback;         // used when no file sets a database (empty: none)
    bool Interactive = false; // the dialogs may be shown
};

// The section and keys, in both files.
inline constexpr const char* HostSection = "Host";
inline constexpr const char* DatabaseKey = "Database";
inline constexpr const char* UserKey = "User";
inline constexpr const char* DefaultUser = "SYSDBA";

// $XDG_CONFIG_HOME/tesvarin/host.ini, or ~/.config/tesvarin/host.ini without it.
QString UserHostSettingsPath();

// The sources for the executable in exeDir: the user's file, the shared settings file, and as
// the fallback the demo database beside the build (../demo/demo.fdb) where the build made the
// host or for a run that shows no dialog, as the host always did.
THostDatabaseSources DefaultDatabaseSources(const QString& exeDir, bool interactive);

// The [Host] setting of a file; nothing when the file sets no Database. A file that cannot be
// read is taken as one without the setting, and why is put in *warning.
std::optional<THostDatabase> ReadDatabaseSetting(const QString& file, QString* warning);

// Writes the setting as the user's file (its folder made when missing), whole or not at all;
// false and a message in Portuguese that names the file when it cannot.
bool WriteDatabaseSetting(const QString& file, const THostDatabase& setting, QString* error);

// What is wrong with a database text, in Portuguese; empty when it is a file's full path,
// host:path or host/port:path (a port from 1 to 65535).
QString DatabaseProblem(const QString& database);
// What is wrong with a user name, in Portuguese; empty when it is fine.
QString UserProblem(const QString& user);
// Whether the database is reached through a server (host:path), which checks the password.
bool NamesAServer(const QString& database);

// Fills options.Database and options.User as the file comment says, and options.Password when
// it is asked. prompt may be null when sources.Interactive is false. Problems that leave the
// host working (an unreadable file, a setting that could not be written) go to *warnings.
void ResolveHostDatabase(THostOptions& options, const THostDatabaseSources& sources, IDatabasePrompt* prompt,
                         QStringList* warnings);

// The dialog "Base de dados" again, from the host's menu, filled with the current values: what
// the user accepts is written to the user's file and used by the windows opened from then on;
// the password is asked again for a server (an earlier one was for the other database). False
// when cancelled, and nothing changes.
bool ChangeHostDatabase(THostOptions& options, const QString& userFile, IDatabasePrompt& prompt);
