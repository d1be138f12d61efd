#include "platform/report/WholeFile.h"

#include <QSaveFile>

#include "platform/core/Exception.h"
#include "platform/ui/QtText.h"

namespace report {

void WriteWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);
    auto fail = [&](const QString& reason) {
        file.cancelWriting();
        throw Exception("N\xE3o foi poss\xEDvel gravar o arquivo \"" + fromQString(path) +
                        "\": " + fromQString(reason));
    };
    if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
    if (!write(file))
        fail(file.error() != QFileDevice::NoError ? file.errorString()
                                                  : QStringLiteral("falha na grava\u00E7\u00E3o"));
    // What is still buffered is written out here: commit() would not tell a failure of it.
    if (!file.flush()) fail(file.errorString());
    // Closes, writes to disk and renames over the chosen name.
    if (!file.commit()) fail(file.errorString());
}

} // namespace report
