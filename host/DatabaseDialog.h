// The first-run dialog "Base de dados" (the shop's database and user), the password dialog
// "Senha", and the prompt that shows them: the product's IDatabasePrompt. Both work from the
// keyboard (Enter accepts, Esc cancels, Alt and the underlined letter move to a field).
#pragma once

#include <QDialog>

#include "DatabaseSetting.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TDatabaseDialog : public QDialog {
public:
    explicit TDatabaseDialog(const THostDatabase& suggestion, QWidget* parent = nullptr);

    // The values as typed, without blanks around them.
    THostDatabase Value() const;
    // Closes with Accepted only when the values pass DatabaseProblem and UserProblem; otherwise the
    // problem shows in the dialog and the field at fault takes the focus.
    void accept() override;

    QLineEdit* DatabaseEdit() const { return FDatabase; }
    QLineEdit* UserEdit() const { return FUser; }
    QPushButton* BrowseButton() const { return FBrowse; }
    QLabel* ProblemLabel() const { return FProblem; }

private:
    void browse();

    QLineEdit* FDatabase;
    QLineEdit* FUser;
    QPushButton* FBrowse;
    QLabel* FProblem;
};

class TPasswordDialog : public QDialog {
public:
    explicit TPasswordDialog(const THostDatabase& database, QWidget* parent = nullptr);
    QLineEdit* PasswordEdit() const { return FPassword; }

private:
    QLineEdit* FPassword;
};

class TQtDatabasePrompt : public IDatabasePrompt {
public:
    std::optional<THostDatabase> AskDatabase(const THostDatabase& suggestion) override;
    std::optional<QString> AskPassword(const THostDatabase& database) override;
};

// At the host's start: ResolveHostDatabase with the default sources for the executable in exeDir
// and the Qt dialogs, interactive unless the run is a screenshot or ends by itself
// (--quit-after-ms); warnings go to standard error.
void ResolveHostDatabaseAtStart(THostOptions& options, const QString& exeDir);
