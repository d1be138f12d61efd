// The rows a report reads: what a data link asks of the dataset behind it. The window adapts
// its query to this; tests give an in-memory table.
#pragma once

#include <vector>

#include "platform/core/Cp1252.h"

namespace report {

class IReportDataSource {
public:
    virtual ~IReportDataSource() = default;
    // Opens the rows if they are closed and leaves them open. Throws Exception with the reason
    // when they cannot be opened; false means closed without a reason given.
    virtual bool Open() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // Names of the fields offered.
    virtual std::vector<AnsiString> FieldNames() const = 0;
    // The display text of a field of the current row, the field named without regard to case.
    virtual AnsiString DisplayText(const AnsiString& fieldName) const = 0;
};

} // namespace report
