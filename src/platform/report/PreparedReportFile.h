// The saved form of prepared pages, so a report can be kept and reopened in the preview
// without its data: a versioned binary file of the page size, the looks and every object.
#pragma once

#include <QString>

#include "platform/report/PreparedReport.h"

namespace report {

// Raise Exception when the file cannot be written, read, or is not a saved report.
void SavePreparedReport(const TPreparedReport& report, const QString& path);
TPreparedReport LoadPreparedReport(const QString& path);

} // namespace report
