#include "viewer/tableaudit/TableAuditDialog.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QDate>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/files/ExportFile.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "viewer/stockcard/XlsxWorkbook.h"

namespace {

const char* const kTitles[] = {"C\xF3\x64igo",  "Nome",       "Encadeamento",
                               "Aritm\xE9tica", "Valor nulo", "Primeira quebra"};

QDate dateOf(int32_t days) {
    return QDate(1899, 12, 30).addDays(days);
}

QString duration(double seconds) {
    const long long s = std::llround(seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

class TProductBreaksModel : public QAbstractTableModel {
public:
    explicit TProductBreaksModel(QObject* parent) : QAbstractTableModel(parent) {}
    void Append(std::vector<TProductBreaks> more) {
        if (more.empty()) return;
        beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(more.size()) - 1);
        for (auto& p : more)
            Rows.push_back(std::move(p));
        endInsertRows();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(Rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const TProductBreaks& p = Rows[static_cast<size_t>(index.row())];
        if (role == Qt::TextAlignmentRole)
            return index.column() == 1 ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
        case 0:
            return p.Code;
        case 1:
            return toQString(p.Name);
        case 2:
            return p.Chain;
        case 3:
            return p.Arithmetic;
        case 4:
            return p.Null;
        default:
            return p.FirstDate ? QLocale().toString(dateOf(*p.FirstDate), QLocale::ShortFormat) : QString();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return toQString(kTitles[section]);
    }
    std::vector<TProductBreaks> Rows;
};

TTableAuditDialog::TTableAuditDialog(std::unique_ptr<TWholeTableAudit> audit, QWidget* parent)
    : QDialog(parent), FAudit(std::move(audit)) {
    setObjectName(QStringLiteral("ConferenciaGeral"));
    setWindowTitle(toQString("Confer\xEAncia geral"));
    resize(720, 460);
    FBar = new QProgressBar(this);
    FBar->setRange(0, 0); // busy until the products are counted
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("lbSituacao"));
    FCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    FCancel->setObjectName(QStringLiteral("btCancelar"));
    FCancel->setAutoDefault(false);
    FModel = new TProductBreaksModel(this);
    FTable = new QTableView(this);
    FTable->setObjectName(QStringLiteral("Produtos"));
    FTable->setModel(FModel);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setSelectionMode(QAbstractItemView::SingleSelection);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->verticalHeader()->hide();
    FTable->setColumnWidth(1, 240);
    FExportXlsx = new QPushButton(QStringLiteral("Exportar para Excel\u2026"), this);
    FExportCsv = new QPushButton(QStringLiteral("Exportar CSV\u2026"), this);
    for (QPushButton* b : {FExportXlsx, FExportCsv}) {
        b->setAutoDefault(false);
        b->setEnabled(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FCancel);
    buttons->addStretch(1);
    buttons->addWidget(FExportXlsx);
    buttons->addWidget(FExportCsv);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FBar);
    layout->addWidget(FStatus);
    layout->addWidget(FTable, 1);
    layout->addLayout(buttons);

    connect(FCancel, &QPushButton::clicked, this, [this](bool) { FAudit->Cancel(); });
    connect(FTable, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { PickProduct(index.row()); });
    connect(FTable, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { PickProduct(index.row()); });
    connect(FExportXlsx, &QPushButton::clicked, this, [this](bool) { exportAs(true); });
    connect(FExportCsv, &QPushButton::clicked, this, [this](bool) { exportAs(false); });
    FTimer = new QTimer(this);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, [this] { Poll(); });
    FAudit->Start();
    FTimer->start();
    Poll();
}

TTableAuditDialog::~TTableAuditDialog() = default;

const std::vector<TProductBreaks>& TTableAuditDialog::Products() const {
    return FModel->Rows;
}

void TTableAuditDialog::Poll() {
    FModel->Append(FAudit->TakeResults());
    const TWholeTableProgress p = FAudit->Progress();
    if (p.ProductsInTable > 0) {
        FBar->setRange(0, static_cast<int>(std::min<uint64_t>(p.ProductsInTable, INT32_MAX)));
        FBar->setValue(static_cast<int>(std::min<uint64_t>({p.Products, p.ProductsInTable, INT32_MAX})));
    }
    const double perSecond = p.Seconds > 0 ? static_cast<double>(p.Rows) / p.Seconds : 0;
    QString text =
        QStringLiteral("%1 movimentos \u00B7 %2 por segundo \u00B7 %3 produtos \u00B7 %4 com quebras")
            .arg(p.Rows)
            .arg(static_cast<qulonglong>(perSecond))
            .arg(p.Products)
            .arg(p.ProductsWithBreaks);
    if (!FAudit->Finished()) {
        if (p.Products > 0 && p.ProductsInTable > p.Products)
            text += QStringLiteral(" \u00B7 tempo restante %1")
                        .arg(duration(p.Seconds * static_cast<double>(p.ProductsInTable - p.Products) /
                                      static_cast<double>(p.Products)));
        FStatus->setText(text);
        return;
    }
    FTimer->stop();
    FCancel->setEnabled(false);
    FExportXlsx->setEnabled(true);
    FExportCsv->setEnabled(true);
    const auto error = FAudit->Error();
    if (error)
        text = toQString("N\xE3o foi poss\xEDvel concluir a confer\xEAncia: ") + toQString(*error);
    else if (FAudit->Cancelled())
        text = QStringLiteral("Cancelada: ") + text;
    else
        text = toQString("Conclu\xED") + QStringLiteral("da em %1: ").arg(duration(p.Seconds)) + text;
    FStatus->setText(text);
    if (!FAudit->Cancelled() && !error) FBar->setValue(FBar->maximum());
    if (error && !FReported) {
        FReported = true;
        ShowErrorBox(*error);
    }
}

void TTableAuditDialog::PickProduct(int line) {
    if (line < 0 || line >= FModel->rowCount() || !OnOpenProduct) return;
    OnOpenProduct(FModel->Rows[static_cast<size_t>(line)]);
}

void TTableAuditDialog::closeEvent(QCloseEvent* event) {
    FAudit->Cancel();
    QDialog::closeEvent(event);
}

void TTableAuditDialog::WriteCsv(const std::string& path) const {
    const TFormatSettings& regional = FormatSettings();
    const char delimiter = regional.DecimalSeparator == ',' ? ';' : ',';
    auto field = [delimiter](std::string& out, std::string_view ansi) {
        const bool quote =
            ansi.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string_view::npos;
        if (quote) out += '"';
        for (const char c : ansi) {
            if (c == '"') out += '"';
            cp1252::appendUtf8(out, std::string_view(&c, 1));
        }
        if (quote) out += '"';
    };
    TExportFile file(path);
    std::string out = "\xEF\xBB\xBF";
    for (size_t i = 0; i < std::size(kTitles); ++i) {
        if (i) out += delimiter;
        field(out, kTitles[i]);
    }
    out += "\r\n";
    for (const TProductBreaks& p : FModel->Rows) {
        out += std::to_string(p.Code);
        out += delimiter;
        field(out, p.Name);
        for (const uint32_t n : {p.Chain, p.Arithmetic, p.Null}) {
            out += delimiter;
            out += std::to_string(n);
        }
        out += delimiter;
        if (p.FirstDate) out += dateOf(*p.FirstDate).toString(Qt::ISODate).toStdString();
        out += "\r\n";
        if (out.size() > (1u << 16)) {
            file.Sink().Write(out);
            out.clear();
        }
    }
    file.Sink().Write(out);
    file.Commit();
}

void TTableAuditDialog::WriteXlsx(const std::string& path) const {
    TExportFile file(path);
    {
        TXlsxWorkbook book(file.Sink(), "dd/mm/yyyy", "hh:mm:ss");
        TXlsxSheet& sheet = book.AddSheet(toQString("Confer\xEAncia geral").toStdString());
        sheet.BeginRow(0);
        for (size_t c = 0; c < std::size(kTitles); ++c)
            sheet.AnsiText(static_cast<uint16_t>(c), kTitles[c], TXlsxStyle::Bold);
        sheet.EndRow();
        uint32_t row = 1;
        for (const TProductBreaks& p : FModel->Rows) {
            sheet.BeginRow(row++);
            sheet.Number(0, int64_t{p.Code});
            sheet.AnsiText(1, p.Name);
            sheet.Number(2, int64_t{p.Chain});
            sheet.Number(3, int64_t{p.Arithmetic});
            sheet.Number(4, int64_t{p.Null});
            if (p.FirstDate) sheet.Number(5, static_cast<double>(*p.FirstDate), TXlsxStyle::Date);
            sheet.EndRow();
        }
        sheet.SetColumnWidth(1, 40);
        sheet.SetColumnWidth(5, 14);
        sheet.FreezeTopRow();
        book.Close();
    }
    file.Commit();
}

void TTableAuditDialog::exportAs(bool xlsx) {
    const QString path =
        xlsx ? AskSavePath(this, QStringLiteral("Exportar para Excel"), QStringLiteral("conferencia-geral"),
                           QStringLiteral("xlsx"), QStringLiteral("Pasta de trabalho do Excel (*.xlsx)"))
             : AskSavePath(this, QStringLiteral("Exportar CSV"), QStringLiteral("conferencia-geral"),
                           QStringLiteral("csv"), QStringLiteral("Arquivo CSV (*.csv)"));
    if (path.isEmpty()) return;
    try {
        const std::string target = QFile::encodeName(path).toStdString();
        if (xlsx)
            WriteXlsx(target);
        else
            WriteCsv(target);
    } catch (const Exception& e) {
        ShowErrorBox(e.Message());
    } catch (const std::exception& e) {
        ShowErrorBox(AnsiString("N\xE3o foi poss\xEDvel gravar o arquivo \"") + fromQString(path) +
                     "\": " + e.what());
    }
}
