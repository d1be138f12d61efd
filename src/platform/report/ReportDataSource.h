// The rows a report reads: what a data link asks of the dataset behind it. The window adapts
// its query to this; tests give an in-memory table.
#pragma once

#include <cstddef>
#include <memory>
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
    // Moves to the row at that position (0 is the first), as First() and that many Next() would:
    // at or past the last row it is at the end.
    virtual void MoveTo(std::size_t position) = 0;
    // The rows as they are now, in their order and with their texts, as a source of their own
    // that later changes to these rows (other rows loaded, another order, the rows gone) leave
    // as it is. A prepared report keeps it and makes its pages again from it. Open, at no row
    // in particular.
    virtual std::shared_ptr<IReportDataSource> Snapshot() const = 0;
    // Names of the fields offered.
    virtual std::vector<AnsiString> FieldNames() const = 0;
    // The display text of a field of the current row, the field named without regard to case.
    virtual AnsiString DisplayText(const AnsiString& fieldName) const = 0;
};

} // namespace report
