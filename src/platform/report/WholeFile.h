// Writing a file the report preview saves or exports, through a Qt device over TExportFile: the
// file takes the chosen name only once it is complete, so a failure never leaves half a file (or
// a damaged older one) under that name.
#pragma once

#include <QIODevice>
#include <QString>

#include <functional>

namespace report {

// Calls write with the temporary file open for writing; write returns false when it failed.
// Raises EExportError ("Não foi possível gravar o arquivo "<path>": <reason>") when the file
// cannot be created, written or put in place; nothing is then left beside it.
void WriteWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write);

} // namespace report
