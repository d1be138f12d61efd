#include "platform/report/WholeFile.h"

#include "platform/ui/QtText.h"

namespace report {

TReportFileOut::TReportFileOut(const QString& path)
    : FPath(path), FOut(QFile::encodeName(path).toStdString()) {
    if (!FFile.open(FOut.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        Fail(FFile.errorString());
}

void TReportFileOut::Fail(const QString& reason) const {
    throw EExportError("N\xE3o foi poss\xEDvel gravar o arquivo \"" + fromQString(FPath) +
                       "\": " + fromQString(reason));
}

void TReportFileOut::Commit(bool written) {
    if (!written)
        Fail(FFile.error() != QFileDevice::NoError ? FFile.errorString()
                                                   : QStringLiteral("falha na grava\u00E7\u00E3o"));
    if (!FFile.flush()) Fail(FFile.errorString());
    FFile.close();
    // Writes to disk and puts the file under the chosen name.
    FOut.Commit();
}

void WriteWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
    TReportFileOut out(path);
    out.Commit(write(out.Device()));
}

} // namespace report
