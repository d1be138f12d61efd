#include "platform/report/WholeFile.h"

#include <QFile>

#include "platform/files/ExportFile.h"
#include "platform/ui/QtText.h"

namespace report {

void WriteWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
    TExportFile out(QFile::encodeName(path).toStdString());
    QFile file;
    auto fail = [&](const QString& reason) {
        throw EExportError("N\xE3o foi poss\xEDvel gravar o arquivo \"" + fromQString(path) +
                           "\": " + fromQString(reason));
    };
    if (!file.open(out.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        fail(file.errorString());
    if (!write(file))
        fail(file.error() != QFileDevice::NoError ? file.errorString()
                                                  : QStringLiteral("falha na grava\u00E7\u00E3o"));
    // What is still buffered is written out here, where a failure of it is seen.
    if (!file.flush()) fail(file.errorString());
    file.close();
    // Writes to disk and puts the file under the chosen name.
    out.Commit();
}

} // namespace report
