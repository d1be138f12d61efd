#include "viewer/workbench/StockAuditDialog.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/core/FormatSettings.h"
#include "platform/ui/QtText.h"

namespace {

QString text(const AnsiString& ansi) {
    return toQString(ansi);
}

QString number(const std::optional<TStockAmount>& value) {
    return value ? QString::fromStdString(StockAmountText(*value)) : QStringLiteral("-");
}

QString kindText(TStockBreakKind kind) {
    switch (kind) {
    case TStockBreakKind::Chain:
        return text("Encadeamento");
    case TStockBreakKind::Arithmetic:
        return text("Aritm\xE9tica");
    case TStockBreakKind::Null:
        return text("Valor nulo");
    }
    return {};
}

// The breaks as a read-only table: date, time, kind, expected and found value.
class TBreakModel : public QAbstractTableModel {
public:
    explicit TBreakModel(const std::vector<TStockBreak>& breaks, QObject* parent)
        : QAbstractTableModel(parent), FBreaks(breaks) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent would be a cell, and cells of a flat table have no children.
        return parent.isValid() ? 0 : static_cast<int>(FBreaks.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // Indexed by section, so it needs as many titles as columnCount reports; a new column
        // changes both, and data() as well.
        static const char* const titles[] = {"Data", "Hora", "Quebra", "Esperado", "Encontrado"};
        return text(titles[section]);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const TStockBreak& b = FBreaks[static_cast<std::size_t>(index.row())];
        // Columns 3 and 4 hold the expected and found figures, which line up on the right.
        if (role == Qt::TextAlignmentRole)
            return index.column() >= 3 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
        case 0:
            return b.Date ? text(DateToStr(DaysMsToDateTime(*b.Date, 0))) : QStringLiteral("-");
        case 1:
            return b.Time ? text(TimeToStr(DaysMsToDateTime(0, *b.Time))) : QStringLiteral("-");
        case 2:
            // A null break also names the field concerned, giving "Valor nulo (field)"; the other
            // kinds show their title alone.
            if (b.Kind == TStockBreakKind::Null && !b.Field.empty())
                return kindText(b.Kind) + QStringLiteral(" (") +
                       QString::fromLatin1(b.Field.data(), static_cast<qsizetype>(b.Field.size())) +
                       QStringLiteral(")");
            return kindText(b.Kind);
        case 3:
            return number(b.Expected);
        case 4:
            return number(b.Found);
        }
        return {};
    }

private:
    // Refers to the dialog's FSummary.Breaks, not to a copy. The model sends no change signals, so
    // the list must keep its size and order while the table is in use.
    const std::vector<TStockBreak>& FBreaks;
};

} // namespace

TStockAuditDialog::TStockAuditDialog(TStockAuditSummary summary, QWidget* parent)
    : QDialog(parent), FSummary(std::move(summary)) {
    setObjectName(QStringLiteral("ConferirEstoque"));
    setWindowTitle(QStringLiteral("Conferir estoque"));
    auto* layout = new QVBoxLayout(this);
    // SummaryText and the model below read FSummary, which already holds the data; the summary
    // parameter has been moved from.
    auto* heading = new QLabel(SummaryText(), this);
    heading->setObjectName(QStringLiteral("Resumo"));
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);

    FBreaks = new QTableView(this);
    FBreaks->setObjectName(QStringLiteral("Quebras"));
    // The view does not own a model set on it, so the model is made its child to be deleted with
    // it.
    FBreaks->setModel(new TBreakModel(FSummary.Breaks, FBreaks));
    FBreaks->setSelectionBehavior(QAbstractItemView::SelectRows);
    FBreaks->setSelectionMode(QAbstractItemView::SingleSelection);
    FBreaks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FBreaks->verticalHeader()->hide();
    // The fifth column takes the width left over, which is why it gets no width of its own below.
    FBreaks->horizontalHeader()->setStretchLastSection(true);
    FBreaks->setColumnWidth(0, 90);
    FBreaks->setColumnWidth(1, 80);
    FBreaks->setColumnWidth(2, 150);
    FBreaks->setColumnWidth(3, 90);
    FBreaks->setVisible(!FSummary.Breaks.empty());
    layout->addWidget(FBreaks, 1);
    if (!FSummary.Breaks.empty()) {
        auto* hint = new QLabel(text("Clique duas vezes numa quebra para ir ao movimento na lista."), this);
        layout->addWidget(hint);
    }
    connect(FBreaks, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { PickBreak(index.row()); });
    // Brings in the Enter key. Where the desktop's style activates items by double-click, one
    // double-click emits both signals, so OnGoToRow must bear being called twice with the same
    // row.
    connect(FBreaks, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { PickBreak(index.row()); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fechar"));
    // The Close button has the reject role, so pressing it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, FSummary.Breaks.empty() ? 200 : 420);
}

TStockAuditDialog::~TStockAuditDialog() = default;

QString TStockAuditDialog::SummaryText() const {
    const auto& s = FSummary;
    QString out;
    out += QStringLiteral("Movimentos: ") + QString::number(s.Rows) + QLatin1Char('\n');
    out += QStringLiteral("Saldo inicial: ") + number(s.Opening) + QLatin1Char('\n');
    out += QStringLiteral("Total de entradas: ") + number(s.Entries) + QLatin1Char('\n');
    out += text("Total de sa\xED"
                "das: ") +
           number(s.Exits) + QLatin1Char('\n');
    out += QStringLiteral("Saldo final: ") + number(s.Closing) + QLatin1Char('\n');
    out += s.Breaks.empty() ? text("Nenhuma quebra no encadeamento do estoque.")
                            : QStringLiteral("Quebras: ") + QString::number(s.Breaks.size());
    return out;
}

void TStockAuditDialog::PickBreak(int line) {
    // An invalid index has row -1 and is ignored, as is a line past the end. The dialog stays open
    // after a pick, so several breaks can be visited in turn.
    if (line < 0 || static_cast<std::size_t>(line) >= FSummary.Breaks.size()) return;
    if (OnGoToRow) OnGoToRow(FSummary.Breaks[static_cast<std::size_t>(line)].Row);
}
