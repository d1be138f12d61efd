// Where a report shows its prepared pages: an interface so that tests run without a window,
// and the Qt preview window that the product uses.
#pragma once

#include <memory>

#include "platform/report/PreparedReport.h"

namespace report {

class IReportPreview {
public:
    virtual ~IReportPreview() = default;
    // Shows the pages and returns when the user closes the preview.
    virtual void ShowModal(std::shared_ptr<const TPreparedReport> pages) = 0;
};

// The modal, maximised Qt preview window.
std::unique_ptr<IReportPreview> CreateQtReportPreview();

} // namespace report
