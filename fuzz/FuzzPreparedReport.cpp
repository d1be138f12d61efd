// Fuzzes the loader of saved reports: the input is a whole saved file. A file it accepts must
// save again to bytes that load back and save to the very same bytes.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>

#include "FuzzFile.h"
#include "platform/core/Exception.h"
#include "platform/report/PreparedReportFile.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

QByteArray Saved(const report::TPreparedReport& r) {
    TFuzzFile out(nullptr, 0);
    const QString path = QString::fromStdString(out.Path());
    report::SavePreparedReport(r, path);
    QFile file(path);
    Check(file.open(QIODevice::ReadOnly));
    return file.readAll();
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
