#include "viewer/filter/MovementFilterBar.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

#include "platform/ui/QtText.h"

namespace {
constexpr int kOperationRole = Qt::UserRole + 1;
}

TMovementFilterBar::TMovementFilterBar(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("FiltrarMovimentos"));
    setWindowTitle(QStringLiteral("Filtrar movimentos"));
    setModal(false);
    FOperations = new QListWidget(this);
    FOperations->setObjectName(QStringLiteral("lsOperacoes"));
    FOperations->setMaximumHeight(140);
    FUser = new QComboBox(this);
    FUser->setObjectName(QStringLiteral("cbUsuario"));
    FProcess = new QLineEdit(this);
    FProcess->setObjectName(QStringLiteral("eProcesso"));
    FDirection = new QComboBox(this);
    FDirection->setObjectName(QStringLiteral("cbMovimento"));
    FDirection->addItems({QStringLiteral("Todos"), QStringLiteral("Entradas"),
                          toQString("Sa\xED"
                                    "das")});
    FClear = new QPushButton(QStringLiteral("Limpar filtro"), this);
    FClear->setObjectName(QStringLiteral("btLimpar"));
    FClear->setAutoDefault(false);
    FSummary = new QLabel(this);
    FSummary->setObjectName(QStringLiteral("lbResumo"));

    auto* form = new QFormLayout;
    form->addRow(toQString("Opera\xE7\xF5"
                           "es"),
                 FOperations);
    form->addRow(toQString("Usu\xE1rio"), FUser);
    form->addRow(QStringLiteral("Processo"), FProcess);
    form->addRow(QStringLiteral("Movimentos"), FDirection);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(FClear);
    layout->addWidget(FSummary);

    connect(FOperations, &QListWidget::itemChanged, this, [this](QListWidgetItem*) { changed(); });
    connect(FUser, &QComboBox::currentIndexChanged, this, [this](int) { changed(); });
    connect(FProcess, &QLineEdit::textChanged, this, [this](const QString&) { changed(); });
    connect(FDirection, &QComboBox::currentIndexChanged, this, [this](int) { changed(); });
    connect(FClear, &QPushButton::clicked, this, [this](bool) {
        Reset();
        changed();
    });
}

TMovementFilterBar::~TMovementFilterBar() = default;

void TMovementFilterBar::Refill(const std::vector<TOperationCount>& operations,
                                const std::vector<AnsiString>& users) {
    FFilling = true;
    const TMovementCriteria before = Criteria();
    std::set<AnsiString> checked;
    if (before.Operations) checked.insert(before.Operations->begin(), before.Operations->end());
    FOperations->clear();
    for (const TOperationCount& op : operations) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1 (%2)")
                .arg(op.Operation.empty() ? QStringLiteral("(vazia)") : toQString(op.Operation))
                .arg(op.Count),
            FOperations);
        item->setData(kOperationRole, toQString(op.Operation));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(!before.Operations || checked.count(op.Operation) ? Qt::Checked : Qt::Unchecked);
    }
    const QString user = FUser->currentIndex() > 0 ? FUser->currentText() : QString();
    FUser->clear();
    FUser->addItem(QStringLiteral("(todos)"));
    for (const AnsiString& u : users)
        FUser->addItem(toQString(u));
    FUser->setCurrentIndex(user.isEmpty() ? 0 : std::max(0, FUser->findText(user)));
    FFilling = false;
}

TMovementCriteria TMovementFilterBar::Criteria() const {
    TMovementCriteria criteria;
    std::vector<AnsiString> ops;
    bool all = true;
    for (int i = 0; i < FOperations->count(); ++i) {
        const QListWidgetItem* item = FOperations->item(i);
        if (item->checkState() == Qt::Checked)
            ops.push_back(fromQString(item->data(kOperationRole).toString()));
        else
            all = false;
    }
    if (!all) criteria.Operations = std::move(ops);
    if (FUser->currentIndex() > 0) criteria.User = fromQString(FUser->currentText());
    criteria.ProcessText = fromQString(FProcess->text());
    criteria.Direction = static_cast<TMovementDirection>(std::max(0, FDirection->currentIndex()));
    return criteria;
}

void TMovementFilterBar::SetSummary(const QString& text) {
    FSummary->setText(text);
}

void TMovementFilterBar::Reset() {
    FFilling = true;
    for (int i = 0; i < FOperations->count(); ++i)
        FOperations->item(i)->setCheckState(Qt::Checked);
    FUser->setCurrentIndex(0);
    FProcess->clear();
    FDirection->setCurrentIndex(0);
    FFilling = false;
}

void TMovementFilterBar::changed() {
    if (!FFilling && OnApply) OnApply(Criteria());
}
