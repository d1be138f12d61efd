// Writing a file the report preview saves or exports, through a Qt device over TExportFile: the
// file takes the chosen name only once it is complete, so a failure never leaves half a file (or
// a damaged older one) under that name.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

#include <functional>

#include "platform/files/ExportFile.h"

namespace report {

// The temporary file open for writing as a Qt device. Every failure raises EExportError ("Não
// foi possível gravar o arquivo "<path>": <reason>"); without Commit nothing is left beside it.
class TReportFileOut {
public:
    explicit TReportFileOut(const QString& path);
    TReportFileOut(const TReportFileOut&) = delete;
    TReportFileOut& operator=(const TReportFileOut&) = delete;

    QFile& Device() { return FFile; }
    [[noreturn]] void Fail(const QString& reason) const;
    // After the writer has ended (written: whether it succeeded): writes out what is buffered,
    // where a failure of it is seen, and puts the file under its name.
    void Commit(bool written);

private:
    QString FPath;
    TExportFile FOut;
    QFile FFile;
};

// Calls write with the temporary file open for writing; write returns false when it failed.
void WriteWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write);

} // namespace report
