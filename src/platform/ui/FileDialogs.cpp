#include "platform/ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/QtText.h"
#include "platform/ui/WaitCursor.h"

namespace {

class TQtFileDialogs : public IFileDialogs {
public:
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                         const QString& filter) override {
        const TArrowWhileWaiting arrow;
        return QFileDialog::getSaveFileName(parent, caption, suggested, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter) override {
        const TArrowWhileWaiting arrow;
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    }
    bool ConfirmReplace(QWidget* parent, const QString& path) override {
        const TArrowWhileWaiting arrow;
        QMessageBox box(QMessageBox::Question, toQString("Substituir arquivo"),
                        toQString("O arquivo \"") + path +
                            toQString("\" j\xE1 existe.\nDeseja substitu\xED-lo?"),
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::PlainText);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
        box.button(QMessageBox::No)->setText(toQString("N\xE3o"));
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
};

IFileDialogs* installed = nullptr;

} // namespace

IFileDialogs& FileDialogs() {
    static TQtFileDialogs qt;
    return installed ? *installed : qt;
}

void SetFileDialogs(IFileDialogs* dialogs) {
    installed = dialogs;
}

QString WithExtension(const QString& path, const QString& extension) {
    const QString ending = QLatin1Char('.') + extension;
    if (path.isEmpty() || path.endsWith(ending, Qt::CaseInsensitive)) return path;
    return path + ending;
}

QString AskSavePath(QWidget* parent, const QString& caption, const QString& baseName,
                    const QString& extension, const QString& filter) {
    const QString suggested = baseName.isEmpty()
                                  ? QDir::homePath()
                                  : QDir::home().filePath(baseName + QLatin1Char('.') + extension);
    QString path = WithExtension(FileDialogs().SaveFileName(parent, caption, suggested, filter), extension);
    if (path.isEmpty() || (QFileInfo::exists(path) && !FileDialogs().ConfirmReplace(parent, path))) return {};
    return path;
}
