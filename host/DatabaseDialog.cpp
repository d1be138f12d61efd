#include "DatabaseDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/ui/FileDialogs.h"

namespace {

QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

TDatabaseDialog::TDatabaseDialog(const THostDatabase& suggestion, QWidget* parent)
    : QDialog(parent), FDatabase(new QLineEdit(suggestion.Database, this)),
      FUser(new QLineEdit(suggestion.User, this)),
      FBrowse(new QPushButton(QStringLiteral("&Procurar\u2026"), this)), FProblem(new QLabel(this)) {
    setObjectName(QStringLiteral("DatabaseDialog"));
    setWindowTitle(QStringLiteral("Base de dados"));
    FDatabase->setObjectName(QStringLiteral("eBaseDados"));
    FUser->setObjectName(QStringLiteral("eUsuario"));
    FBrowse->setObjectName(QStringLiteral("BtProcurar"));
    FProblem->setObjectName(QStringLiteral("lProblema"));
    FDatabase->setMinimumWidth(360);
    FBrowse->setAutoDefault(false);

    auto* intro = new QLabel(
        QStringLiteral("Informe a base de dados da loja: o caminho do arquivo (/dados/loja.fdb), ou "
                       "servidor:caminho, ou servidor/porta:caminho. A escolha fica gravada para "
                       "este usu\u00e1rio; a senha nunca \u00e9 gravada."),
        this);
    intro->setWordWrap(true);
    FProblem->setTextFormat(Qt::PlainText);
    FProblem->setStyleSheet(QStringLiteral("color: #b00020;"));
    FProblem->setWordWrap(true);
    FProblem->hide();

    auto* databaseRow = new QHBoxLayout;
    databaseRow->addWidget(FDatabase, 1);
    databaseRow->addWidget(FBrowse);
    auto* form = new QFormLayout;
    auto* databaseLabel = new QLabel(QStringLiteral("&Base de dados:"), this);
    databaseLabel->setBuddy(FDatabase);
    auto* userLabel = new QLabel(QStringLiteral("&Usu\u00e1rio:"), this);
    userLabel->setBuddy(FUser);
    form->addRow(databaseLabel, databaseRow);
    form->addRow(userLabel, FUser);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(FProblem);
    layout->addWidget(okCancel(this));
    setTabOrder(FDatabase, FBrowse);
    setTabOrder(FBrowse, FUser);
    connect(FBrowse, &QPushButton::clicked, this, [this] { browse(); });
    FDatabase->setFocus();
}

THostDatabase TDatabaseDialog::Value() const {
    return {FDatabase->text().trimmed(), FUser->text().trimmed()};
}

void TDatabaseDialog::accept() {
    const THostDatabase value = Value();
    QLineEdit* atFault = nullptr;
    QString problem = DatabaseProblem(value.Database);
    if (!problem.isEmpty()) {
        atFault = FDatabase;
    } else if (problem = UserProblem(value.User); !problem.isEmpty()) {
        atFault = FUser;
    }
    if (atFault) {
        FProblem->setText(problem);
        FProblem->show();
        adjustSize();
        atFault->setFocus();
        atFault->selectAll();
        return;
    }
    QDialog::accept();
}

void TDatabaseDialog::browse() {
    const QString file = FileDialogs().OpenFileName(
        this, QStringLiteral("Base de dados"),
        QStringLiteral("Bases de dados Firebird (*.fdb *.gdb);;Todos os arquivos (*)"));
    if (!file.isEmpty()) FDatabase->setText(file);
    FDatabase->setFocus();
}

TPasswordDialog::TPasswordDialog(const THostDatabase& database, QWidget* parent)
    : QDialog(parent), FPassword(new QLineEdit(this)) {
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(QStringLiteral("Senha"));
    FPassword->setObjectName(QStringLiteral("eSenha"));
    FPassword->setEchoMode(QLineEdit::Password);
    auto* intro = new QLabel(this);
    intro->setTextFormat(Qt::PlainText);
    intro->setText(QStringLiteral("Senha de %1 em %2:").arg(database.User, database.Database));
    auto* form = new QFormLayout;
    auto* label = new QLabel(QStringLiteral("&Senha:"), this);
    label->setBuddy(FPassword);
    form->addRow(label, FPassword);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
    FPassword->setFocus();
}

std::optional<THostDatabase> TQtDatabasePrompt::AskDatabase(const THostDatabase& suggestion) {
    TDatabaseDialog dialog(suggestion);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Value();
}

std::optional<QString> TQtDatabasePrompt::AskPassword(const THostDatabase& database) {
    TPasswordDialog dialog(database);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.PasswordEdit()->text();
}

void ResolveHostDatabaseAtStart(THostOptions& options, const QString& exeDir) {
    const bool interactive = options.Screenshot.isEmpty() && options.QuitAfterMs < 0;
    TQtDatabasePrompt prompt;
    QStringList warnings;
    ResolveHostDatabase(options, DefaultDatabaseSources(exeDir, interactive), &prompt, &warnings);
    for (const QString& warning : warnings)
        std::fprintf(stderr, "tesvarin-host: %s\n", qPrintable(warning));
}
