// Writing a file the report preview saves or exports: the bytes go to a temporary file beside
// the chosen name, which replaces it only once they are all written, so a failure never leaves
// half a file (or a damaged older one) under that name.
#pragma once

#include <QIODevice>
#include <QString>

#include <functional>

namespace report {

// Calls write with the temporary file open for writing; write returns false when it failed.
// Raises Exception ("Não foi possível gravar o arquivo "<path>": <reason>") when the file cannot
// be created, written or put in place; the temporary file is then removed.
void WriteWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write);

} // namespace report
