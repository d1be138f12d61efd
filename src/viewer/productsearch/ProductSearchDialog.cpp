#include "viewer/productsearch/ProductSearchDialog.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/QtText.h"

// The listed products: code, name, colour and type.
class TProductResultsModel : public QAbstractTableModel {
public:
    TProductResultsModel(const TProductCatalog& catalog, QObject* parent)
        : QAbstractTableModel(parent), FCatalog(catalog) {}
    void SetRows(std::vector<uint32_t> rows) {
        beginResetModel();
        FRows = std::move(rows);
        endResetModel();
    }
    const std::vector<uint32_t>& Rows() const { return FRows; }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(FRows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const TCatalogProduct& p = FCatalog.Product(FRows[static_cast<size_t>(index.row())]);
        if (role == Qt::TextAlignmentRole)
            return index.column() == 0 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
        case 0:
            return p.Code;
        case 1:
            return toQString(p.Name);
        case 2:
            return toQString(p.Colour);
        default:
            return toQString(p.Type);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const titles[] = {"C\xF3\x64igo", "Nome", "Cor", "Tipo"};
        return toQString(titles[section]);
    }

private:
    const TProductCatalog& FCatalog;
    std::vector<uint32_t> FRows;
};

TProductSearchDialog::TProductSearchDialog(const TProductCatalog& catalog, QWidget* parent)
    : QDialog(parent), FCatalog(catalog) {
    setObjectName(QStringLiteral("LocalizarProduto"));
    setWindowTitle(QStringLiteral("Localizar produto"));
    resize(640, 420);
    FSearch = new QLineEdit(this);
    FSearch->setObjectName(QStringLiteral("eBusca"));
    FSearch->setPlaceholderText(toQString("Nome, cor, tipo ou c\xF3"
                                          "digo"));
    FSearch->installEventFilter(this);
    FModel = new TProductResultsModel(catalog, this);
    FResults = new QTableView(this);
    FResults->setObjectName(QStringLiteral("Resultados"));
    FResults->setModel(FModel);
    FResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    FResults->setSelectionMode(QAbstractItemView::SingleSelection);
    FResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FResults->verticalHeader()->hide();
    FResults->verticalHeader()->setDefaultSectionSize(FResults->fontMetrics().height() + 6);
    FResults->horizontalHeader()->setStretchLastSection(true);
    FResults->setColumnWidth(0, 70);
    FResults->setColumnWidth(1, 300);
    FResults->setColumnWidth(2, 110);
    FResults->installEventFilter(this);
    connect(FResults, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { take(); });
    FCount = new QLabel(this);
    FCount->setObjectName(QStringLiteral("lbContagem"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSearch);
    layout->addWidget(FResults, 1);
    layout->addWidget(FCount);

    // Keys typed in a burst are served by one search, of the text they leave.
    FPending = new QTimer(this);
    FPending->setSingleShot(true);
    FPending->setInterval(0);
    connect(FPending, &QTimer::timeout, this, [this] { SearchNow(); });
    connect(FSearch, &QLineEdit::textEdited, this, [this](const QString&) { FPending->start(); });
    SearchNow();
    FSearch->setFocus();
}

TProductSearchDialog::~TProductSearchDialog() = default;

void TProductSearchDialog::SearchNow() {
    FPending->stop();
    FModel->SetRows(FCatalog.Search(fromQString(FSearch->text())));
    const size_t n = FModel->Rows().size();
    FCount->setText(n == 1 ? QStringLiteral("1 produto") : QStringLiteral("%1 produtos").arg(n));
    if (n > 0) FResults->setCurrentIndex(FModel->index(0, 0));
}

std::vector<int32_t> TProductSearchDialog::ListedCodes() const {
    std::vector<int32_t> codes;
    codes.reserve(FModel->Rows().size());
    for (const uint32_t i : FModel->Rows())
        codes.push_back(FCatalog.Product(i).Code);
    return codes;
}

void TProductSearchDialog::take() {
    // Keys typed just before Enter count.
    if (FPending->isActive()) SearchNow();
    const QModelIndex current = FResults->currentIndex();
    if (!current.isValid()) return;
    FChosen = FCatalog.Product(FModel->Rows()[static_cast<size_t>(current.row())]).Code;
    accept();
}

bool TProductSearchDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            take();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (watched == FSearch) {
                if (FPending->isActive()) SearchNow();
                // The list moves; the typing stays in the box.
                QKeyEvent copy(key->type(), key->key(), key->modifiers());
                QCoreApplication::sendEvent(FResults, &copy);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
