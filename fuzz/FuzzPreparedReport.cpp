// Fuzzes the loader of saved reports: the input is a whole saved file. A file it accepts must
// save again to bytes that load back and save to the very same bytes.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

#include "FuzzFile.h"
#include "platform/core/Exception.h"
#include "platform/report/PreparedReportFile.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Saving writes a temporary file beside the target and renames it, so the target is a real file
// in a folder of its own (an in-memory file's /proc path would be followed to a name in '/').
QByteArray Saved(const report::TPreparedReport& r) {
    static const QTemporaryDir dir;
    Check(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("saved.tvrp"));
    report::SavePreparedReport(r, path);
    QFile file(path);
    Check(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

report::TPreparedReport Loaded(const QByteArray& bytes) {
    TFuzzFile in(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    return report::LoadPreparedReport(QString::fromStdString(in.Path()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    report::TPreparedReport first;
    try {
        TFuzzFile in(data, size);
        first = report::LoadPreparedReport(QString::fromStdString(in.Path()));
    } catch (const Exception&) {
        return 0; // refused with a message: what a bad file must get
    }
    const QByteArray once = Saved(first);
    const QByteArray twice = Saved(Loaded(once));
    Check(once == twice);
    return 0;
}
