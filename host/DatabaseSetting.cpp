#include "DatabaseSetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include "BuildTree.h"
#include "platform/core/Cp1252.h"
#include "platform/core/Exception.h"
#include "platform/files/ExportFile.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/SettingsFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"

namespace {

bool hasControl(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

// Whether every character has a place in Windows-1252, the files' encoding.
bool fitsCp1252(const QString& text) {
    const AnsiString ansi = fromQString(text);
    if (static_cast<qsizetype>(ansi.size()) != text.size()) return false;
    for (size_t i = 0; i < ansi.size(); ++i)
        if (ansi[i] == '?' && text[static_cast<qsizetype>(i)] != QLatin1Char('?')) return false;
    return true;
}

QString fromAnsi(const AnsiString& text) {
    return toQString(text);
}

} // namespace

QString UserHostSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    QString base;
    if (config && *config == '/') {
        base = QFile::decodeName(config);
    } else {
        const char* home = std::getenv("HOME");
        base = QFile::decodeName(home && *home ? home : "/nonexistent") + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/tesvarin/host.ini");
}

THostDatabaseSources DefaultDatabaseSources(const QString& exeDir, bool interactive) {
    THostDatabaseSources sources;
    sources.UserFile = UserHostSettingsPath();
    sources.SharedFile = fromAnsi(SettingsFilePath());
    sources.Interactive = interactive;
    if (!interactive || RunsWhereBuilt(exeDir))
        sources.Fallback = QDir::cleanPath(QDir(exeDir).absoluteFilePath(QStringLiteral("../demo/demo.fdb")));
    return sources;
}

std::optional<THostDatabase> ReadDatabaseSetting(const QString& file, QString* warning) {
    try {
        const TIniFile ini(fromQString(file));
        THostDatabase setting;
        setting.Database = fromAnsi(ini.ReadString(HostSection, DatabaseKey, "")).trimmed();
        if (setting.Database.isEmpty()) return std::nullopt;
        setting.User = fromAnsi(ini.ReadString(HostSection, UserKey, "")).trimmed();
        if (setting.User.isEmpty()) setting.User = QString::fromLatin1(DefaultUser);
        return setting;
    } catch (const Exception& e) {
        if (warning) *warning = fromAnsi(e.Message());
        return std::nullopt;
    }
}

bool WriteDatabaseSetting(const QString& file, const THostDatabase& setting, QString* error) {
    auto fail = [&](const QString& message) {
        if (error) *error = message;
        return false;
    };
    if (const QString problem = DatabaseProblem(setting.Database); !problem.isEmpty()) return fail(problem);
    if (const QString problem = UserProblem(setting.User); !problem.isEmpty()) return fail(problem);
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("N\u00e3o foi poss\u00edvel criar a pasta \"%1\".").arg(folder));
    AnsiString text = "; tesvarin-host: the database and user of this user, written by the dialog \"Base de "
                      "dados\".\n; The password is never kept here.\n[";
    text += HostSection;
    text += "]\n";
    text += DatabaseKey;
    text += "=" + fromQString(setting.Database) + "\n";
    text += UserKey;
    text += "=" + fromQString(setting.User) + "\n";
    try {
        TExportFile out(QFile::encodeName(file).toStdString());
        out.Sink().Write(text);
        out.Commit();
    } catch (const Exception& e) {
        return fail(fromAnsi(e.Message()));
    }
    return true;
}

QString DatabaseProblem(const QString& database) {
    const QString text = database.trimmed();
    if (text.isEmpty()) return QStringLiteral("Informe a base de dados.");
    if (hasControl(text)) return QStringLiteral("A base de dados n\u00e3o pode ter caracteres de controle.");
    if (!fitsCp1252(text))
        return QStringLiteral("A base de dados tem caracteres que o Windows-1252 n\u00e3o representa.");
    if (text.startsWith(QLatin1Char('/'))) return {};
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QStringLiteral("Informe o caminho completo do arquivo (come\u00e7ando por /), ou "
                              "servidor:caminho.");
    const QString server = text.left(colon);
    if (text.mid(colon + 1).trimmed().isEmpty())
        return QStringLiteral("Informe o caminho da base de dados no servidor, depois de \":\".");
    const qsizetype slash = server.indexOf(QLatin1Char('/'));
    const QString host = slash < 0 ? server : server.left(slash);
    if (host.isEmpty() || host.contains(QLatin1Char(' ')))
        return QStringLiteral("Informe o nome do servidor antes de \":\".");
    if (slash >= 0) {
        const QString port = server.mid(slash + 1);
        bool ok = !port.isEmpty() && port.size() <= 5;
        for (QChar c : port)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok || port.toInt() < 1 || port.toInt() > 65535)
            return QStringLiteral("A porta do servidor \u00e9 um n\u00famero de 1 a 65535.");
    }
    return {};
}

QString UserProblem(const QString& user) {
    const QString text = user.trimmed();
    if (text.isEmpty()) return QStringLiteral("Informe o usu\u00e1rio.");
    if (hasControl(text) || !fitsCp1252(text))
        return QStringLiteral("O usu\u00e1rio tem caracteres que n\u00e3o podem ser usados.");
    if (text.size() > 63) return QStringLiteral("O usu\u00e1rio tem no m\u00e1ximo 63 caracteres.");
    return {};
}

bool NamesAServer(const QString& database) {
    const QString text = database.trimmed();
    return !text.startsWith(QLatin1Char('/')) && text.indexOf(QLatin1Char(':')) > 0;
}

namespace {

// Writes the choice; a failure is told in a box, and the choice holds for this session.
void keepChoice(const QString& userFile, const THostDatabase& choice, QStringList* warnings) {
    QString error;
    if (WriteDatabaseSetting(userFile, choice, &error)) return;
    const QString message =
        QStringLiteral("A base de dados escolhida vale s\u00f3 nesta sess\u00e3o: %1").arg(error);
    if (warnings) warnings->append(message);
    ShowErrorBox(fromQString(message));
}

} // namespace

void ResolveHostDatabase(THostOptions& options, const THostDatabaseSources& sources, IDatabasePrompt* prompt,
                         QStringList* warnings) {
    auto warn = [&](const QString& text) {
        if (warnings && !text.isEmpty()) warnings->append(text);
    };
    const bool interactive = sources.Interactive && prompt;
    if (options.Database.isEmpty()) {
        std::optional<THostDatabase> setting;
        for (const QString& file : {sources.UserFile, sources.SharedFile}) {
            if (file.isEmpty()) continue;
            QString warning;
            setting = ReadDatabaseSetting(file, &warning);
            warn(warning);
            if (setting) break;
        }
        if (!setting && !sources.Fallback.isEmpty()) {
            setting = THostDatabase{sources.Fallback, QString()};
        } else if (!setting && interactive) {
            THostDatabase suggestion{QString(), options.User.isEmpty() ? QString::fromLatin1(DefaultUser)
                                                                       : options.User};
            setting = prompt->AskDatabase(suggestion);
            if (setting) keepChoice(sources.UserFile, *setting, warnings);
        }
        if (setting) {
            options.Database = setting->Database;
            if (options.User.isEmpty()) options.User = setting->User;
        }
    }
    if (options.User.isEmpty()) options.User = QString::fromLatin1(DefaultUser);
    if (options.Password.isEmpty() && interactive && NamesAServer(options.Database)) {
        if (auto password = prompt->AskPassword({options.Database, options.User}))
            options.Password = *password;
    }
}

bool ChangeHostDatabase(THostOptions& options, const QString& userFile, IDatabasePrompt& prompt) {
    const THostDatabase current{options.Database,
                                options.User.isEmpty() ? QString::fromLatin1(DefaultUser) : options.User};
    const std::optional<THostDatabase> choice = prompt.AskDatabase(current);
    if (!choice) return false;
    keepChoice(userFile, *choice, nullptr);
    const bool sameLogin = choice->Database == options.Database && choice->User == options.User;
    options.Database = choice->Database;
    options.User = choice->User;
    if (!sameLogin && NamesAServer(options.Database)) {
        options.Password = prompt.AskPassword(*choice).value_or(QString());
    }
    return true;
}
