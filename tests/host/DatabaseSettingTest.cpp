// The host's database setting: where it comes from, the first-run dialog that writes the user's
// file, the password that is asked and never kept, and the dialogs driven from the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "DatabaseDialog.h"
#include "DatabaseSetting.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "support/widgets/QtTestApp.h"

namespace {

// Answers as told and counts what it was asked.
struct TFakePrompt : IDatabasePrompt {
    std::optional<THostDatabase> Database;
    std::optional<QString> Password;
    int DatabaseAsked = 0, PasswordAsked = 0;
    THostDatabase Suggested;

    std::optional<THostDatabase> AskDatabase(const THostDatabase& suggestion) override {
        ++DatabaseAsked;
        Suggested = suggestion;
        return Database;
    }
    std::optional<QString> AskPassword(const THostDatabase&) override {
        ++PasswordAsked;
        return Password;
    }
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DatabaseSetting, CommandLineThenTheUsersFileThenTheSharedFileThenTheFallbackThenTheDialog) {
    struct TCase {
        const char* Name;
        const char* CommandDatabase;
        const char* CommandUser;
        const char* UserFile;   // nullptr: no file
        const char* SharedFile; // nullptr: no file
        const char* Fallback;
        bool Interactive;
        const char *Database, *User;
        int Asked;
    };
    const TCase cases[] = {
        {"command line", "/cmd.fdb", "", "[Host]\nDatabase=/mine.fdb\nUser=ANA\n", nullptr, "", true,
         "/cmd.fdb", "SYSDBA", 0},
        {"the user's file", "", "", "[Host]\nDatabase=/mine.fdb\nUser=ANA\n",
         "[Host]\nDatabase=srv:/shop.fdb\nUser=LOJA\n", "", true, "/mine.fdb", "ANA", 0},
        {"the shared file, its own user", "", "", "[Other]\nDatabase=/x.fdb\n",
         "[General]\nWebServerActive=0\n[host]\ndatabase=\"srv/3051:/shop.fdb\"\nuser=LOJA\n", "", true,
         "srv/3051:/shop.fdb", "LOJA", 0},
        {"the shared file without a user", "", "", nullptr, "[Host]\nDatabase=/shop.fdb\n", "", true,
         "/shop.fdb", "SYSDBA", 0},
        {"--user beside a file's database", "", "CAIXA", nullptr, "[Host]\nDatabase=/shop.fdb\nUser=LOJA\n",
         "", true, "/shop.fdb", "CAIXA", 0},
        {"the fallback", "", "", nullptr, "[General]\nWebServerActive=0\n", "/build/demo/demo.fdb", false,
         "/build/demo/demo.fdb", "SYSDBA", 0},
        {"no dialog where none may show", "", "", nullptr, nullptr, "", false, "", "SYSDBA", 0},
        {"the dialog", "", "", nullptr, "[Host]\nDatabase=\n", "", true, "/answer.fdb", "JOANA", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        THostDatabaseSources sources;
        sources.UserFile = dir.filePath(QStringLiteral("config/tesvarin/host.ini"));
        sources.SharedFile = dir.filePath(QStringLiteral("OKV.ini"));
        sources.Fallback = QString::fromLatin1(c.Fallback);
        sources.Interactive = c.Interactive;
        if (c.UserFile) writeFile(sources.UserFile, c.UserFile);
        if (c.SharedFile) writeFile(sources.SharedFile, c.SharedFile);
        THostOptions options;
        options.Database = QString::fromLatin1(c.CommandDatabase);
        options.User = QString::fromLatin1(c.CommandUser);
        options.Password = QStringLiteral("given"); // the password's own test is below
        TFakePrompt prompt;
        prompt.Database = THostDatabase{QStringLiteral("/answer.fdb"), QStringLiteral("JOANA")};
        QStringList warnings;
        ResolveHostDatabase(options, sources, &prompt, &warnings);
        EXPECT_EQ(options.Database, QString::fromLatin1(c.Database));
        EXPECT_EQ(options.User, QString::fromLatin1(c.User));
        EXPECT_EQ(prompt.DatabaseAsked, c.Asked);
        EXPECT_EQ(prompt.PasswordAsked, 0);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        if (c.Asked == 0) {
            EXPECT_EQ(QFile::exists(sources.UserFile), c.UserFile != nullptr);
        }
    }
}

TEST(DatabaseSetting, TheFirstRunWritesTheUsersFileWholeAndTheNextStartReadsItWithoutAsking) {
    EnsureQApplication();
    QTemporaryDir dir;
    THostDatabaseSources sources;
    sources.UserFile = dir.filePath(QStringLiteral("config/tesvarin/host.ini"));
    sources.SharedFile = dir.filePath(QStringLiteral("none/OKV.ini"));
    sources.Interactive = true;

    TFakePrompt first;
    first.Database = THostDatabase{QString::fromUtf8("loja/3051:/dados/Estoque S\xC3\xA3o Jo\xC3\xA3o.fdb"),
                                   QString::fromUtf8("CONCEI\xC3\x87\xC3\x83O")};
    first.Password = QStringLiteral("s3cr3t-senha");
    THostOptions options;
    QStringList warnings;
    ResolveHostDatabase(options, sources, &first, &warnings);
    EXPECT_EQ(first.Suggested.User, QStringLiteral("SYSDBA"));
    EXPECT_EQ(options.Database, first.Database->Database);
    EXPECT_EQ(options.User, first.Database->User);
    // A server checks the password: it is asked, used, and kept nowhere.
    EXPECT_EQ(first.PasswordAsked, 1);
    EXPECT_EQ(options.Password, QStringLiteral("s3cr3t-senha"));
    const QByteArray written = readFile(sources.UserFile);
    EXPECT_TRUE(written.contains(
        "[Host]\nDatabase=loja/3051:/dados/Estoque S\xE3o Jo\xE3o.fdb\nUser=CONCEI\xC7\xC3O\n"))
        << written.toStdString();
    EXPECT_FALSE(written.contains("s3cr3t"));
    EXPECT_EQ(QDir(QFileInfo(sources.UserFile).absolutePath())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("host.ini")});

    TFakePrompt second;
    second.Password = QStringLiteral("outra");
    THostOptions next;
    next.Password = QStringLiteral("from-TV_DB_PASSWORD");
    ResolveHostDatabase(next, sources, &second, &warnings);
    EXPECT_EQ(second.DatabaseAsked, 0);
    EXPECT_EQ(second.PasswordAsked, 0); // the environment's password is used as it is
    EXPECT_EQ(next.Database, first.Database->Database);
    EXPECT_EQ(next.User, first.Database->User);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

    // A local file needs no password: none is asked.
    TFakePrompt local;
    local.Database = THostDatabase{QStringLiteral("/dados/loja.fdb"), QStringLiteral("SYSDBA")};
    THostDatabaseSources fresh = sources;
    fresh.UserFile = dir.filePath(QStringLiteral("fresh/host.ini"));
    THostOptions localOptions;
    ResolveHostDatabase(localOptions, fresh, &local, &warnings);
    EXPECT_EQ(local.PasswordAsked, 0);
    EXPECT_EQ(localOptions.Database, QStringLiteral("/dados/loja.fdb"));
}

TEST(DatabaseSetting, AChoiceThatCannotBeWrittenHoldsForTheSessionWithAnErrorBox) {
    EnsureQApplication();
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("blocker")), "a file where the folder would go");
    THostDatabaseSources sources;
    sources.UserFile = dir.filePath(QStringLiteral("blocker/tesvarin/host.ini"));
    sources.Interactive = true;
    TFakePrompt prompt;
    prompt.Database = THostDatabase{QStringLiteral("/dados/loja.fdb"), QStringLiteral("SYSDBA")};
    RecordingMessageBoxes boxes;
    const ScopedMessageBoxes scoped(boxes);
    THostOptions options;
    QStringList warnings;
    ResolveHostDatabase(options, sources, &prompt, &warnings);
    EXPECT_EQ(options.Database, QStringLiteral("/dados/loja.fdb"));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_NE(boxes.Boxes[0].Text.find("vale s\xF3 nesta sess\xE3o"), std::string::npos)
        << boxes.Boxes[0].Text;
    EXPECT_NE(boxes.Boxes[0].Text.find("blocker"), std::string::npos) << boxes.Boxes[0].Text;
    EXPECT_EQ(warnings.size(), 1);

    // Cancelled: no database, nothing written, no box.
    TFakePrompt cancelled;
    THostOptions none;
    sources.UserFile = dir.filePath(QStringLiteral("config/host.ini"));
    ResolveHostDatabase(none, sources, &cancelled, &warnings);
    EXPECT_EQ(cancelled.DatabaseAsked, 1);
    EXPECT_TRUE(none.Database.isEmpty());
    EXPECT_FALSE(QFile::exists(sources.UserFile));
    EXPECT_EQ(boxes.Boxes.size(), 1u);
}

TEST(DatabaseSetting, TheMenuChangesTheDatabaseForTheNextWindowsAndAsksAgainForAServersPassword) {
    EnsureQApplication();
    QTemporaryDir dir;
    const QString userFile = dir.filePath(QStringLiteral("tesvarin/host.ini"));
    THostOptions options;
    options.Database = QStringLiteral("/dados/loja.fdb");
    options.User = QStringLiteral("SYSDBA");
    options.Password = QStringLiteral("antiga");
    TFakePrompt cancelled;
    EXPECT_FALSE(ChangeHostDatabase(options, userFile, cancelled));
    EXPECT_EQ(cancelled.Suggested.Database, QStringLiteral("/dados/loja.fdb"));
    EXPECT_EQ(options.Password, QStringLiteral("antiga"));
    EXPECT_FALSE(QFile::exists(userFile));

    TFakePrompt prompt;
    prompt.Database = THostDatabase{QStringLiteral("srv:/dados/loja.fdb"), QStringLiteral("CAIXA")};
    prompt.Password = QStringLiteral("nova");
    EXPECT_TRUE(ChangeHostDatabase(options, userFile, prompt));
    EXPECT_EQ(options.Database, QStringLiteral("srv:/dados/loja.fdb"));
    EXPECT_EQ(options.User, QStringLiteral("CAIXA"));
    EXPECT_EQ(prompt.PasswordAsked, 1);
    EXPECT_EQ(options.Password, QStringLiteral("nova"));
    QString warning;
    const auto stored = ReadDatabaseSetting(userFile, &warning);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Database, QStringLiteral("srv:/dados/loja.fdb"));
    EXPECT_EQ(stored->User, QStringLiteral("CAIXA"));
    EXPECT_FALSE(readFile(userFile).contains("nova"));
}

TEST(DatabaseSetting, TheDatabaseAndUserTextsAreChecked) {
    const char* good[] = {"/dados/loja.fdb", "srv:/dados/loja.fdb", "srv/3051:/dados/loja.fdb",
                          "127.0.0.1:loja", "/caminho com espa\xC3\xA7o/a:b.fdb"};
    for (const char* text : good)
        EXPECT_EQ(DatabaseProblem(QString::fromUtf8(text)), QString()) << text;
    const char* bad[] = {"",
                         "   ",
                         "loja.fdb",
                         ":/x.fdb",
                         "srv:",
                         "srv/0:/x.fdb",
                         "srv/70000:/x.fdb",
                         "srv/30a:/x.fdb",
                         "srv/:/x.fdb",
                         "my srv:/x.fdb",
                         "/a\nb.fdb",
                         "/\xE6\x97\xA5.fdb"};
    for (const char* text : bad)
        EXPECT_NE(DatabaseProblem(QString::fromUtf8(text)), QString()) << text;
    EXPECT_TRUE(NamesAServer(QStringLiteral("srv/3051:/x.fdb")));
    EXPECT_FALSE(NamesAServer(QStringLiteral("/dados/a:b.fdb")));
    EXPECT_EQ(UserProblem(QStringLiteral("SYSDBA")), QString());
    EXPECT_NE(UserProblem(QString()), QString());
    EXPECT_NE(UserProblem(QString(64, QLatin1Char('A'))), QString());
    EXPECT_NE(UserProblem(QStringLiteral("A\tB")), QString());
}

TEST(DatabaseDialog, WorksFromTheKeyboardAndRefusesWhatIsNoDatabase) {
    EnsureQApplication();
    TDatabaseDialog dialog({QString(), QStringLiteral("SYSDBA")});
    ShowAndActivate(&dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Base de dados"));
    EXPECT_TRUE(dialog.DatabaseEdit()->hasFocus());
    QTest::keyClicks(dialog.DatabaseEdit(), QStringLiteral("loja.fdb"));
    QTest::keyClick(dialog.DatabaseEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.ProblemLabel()->isVisible());
    EXPECT_TRUE(dialog.ProblemLabel()->text().contains(QStringLiteral("caminho completo")));

    // The browse button answers through the file dialogs' service.
    RecordingFileDialogs files;
    files.Answer = QStringLiteral("/dados/loja.fdb");
    SetFileDialogs(&files);
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    SetFileDialogs(nullptr);
    EXPECT_EQ(dialog.DatabaseEdit()->text(), QStringLiteral("/dados/loja.fdb"));

    // Alt+U goes to the user; a blank user is refused and keeps the focus.
    QTest::keyClick(&dialog, Qt::Key_U, Qt::AltModifier);
    EXPECT_TRUE(dialog.UserEdit()->hasFocus());
    dialog.UserEdit()->selectAll();
    QTest::keyClick(dialog.UserEdit(), Qt::Key_Delete);
    QTest::keyClick(dialog.UserEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.UserEdit()->hasFocus());
    QTest::keyClicks(dialog.UserEdit(), QStringLiteral("CAIXA"));
    QTest::keyClick(dialog.UserEdit(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Value().Database, QStringLiteral("/dados/loja.fdb"));
    EXPECT_EQ(dialog.Value().User, QStringLiteral("CAIXA"));

    TDatabaseDialog cancelled({QStringLiteral("/x.fdb"), QStringLiteral("SYSDBA")});
    ShowAndActivate(&cancelled);
    QTest::keyClick(cancelled.DatabaseEdit(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);

    TPasswordDialog password({QStringLiteral("srv:/x.fdb"), QStringLiteral("SYSDBA")});
    ShowAndActivate(&password);
    EXPECT_EQ(password.windowTitle(), QStringLiteral("Senha"));
    EXPECT_EQ(password.PasswordEdit()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password.PasswordEdit(), QStringLiteral("s3cr3t"));
    QTest::keyClick(password.PasswordEdit(), Qt::Key_Return);
    EXPECT_EQ(password.result(), QDialog::Accepted);
    EXPECT_EQ(password.PasswordEdit()->text(), QStringLiteral("s3cr3t"));
}

} // namespace
