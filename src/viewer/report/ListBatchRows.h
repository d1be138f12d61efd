// The movement list's rows as they are read, a batch at a time, for reports made as the rows
// come (StreamedReports.h): a batch and the pass that hands the batches on, and the rows a report
// reads from the row at hand of a batch.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportDataSource.h"

// Rows of the list in its order: positions 0..RowCount()-1, each a row of the packet.
struct TListBatch {
    const TDataPacket& Packet;
    const TClientDataSet* Order = nullptr; // a loaded list whose order they are in; none: the packet's
    uint32_t RowCount() const {
        return Order ? static_cast<uint32_t>(Order->RecordCount()) : Packet.RowCount();
    }
    uint32_t Row(uint32_t pos) const { return Order ? Order->PhysicalRow(static_cast<int>(pos)) : pos; }
};

// Reads the list once more from its first row, handing each batch to the function in turn.
using TListPass = std::function<void(const std::function<void(const TListBatch&)>&)>;

// What a report's data band reads while the rows are fed to it one at a time (report::TPageFeed):
// the fields of one row of a batch, with the grid's texts. It has no rows of its own to move
// through or keep.
class TBatchReportRows : public report::IReportDataSource {
public:
    explicit TBatchReportRows(std::vector<AnsiString> fields) : FFields(std::move(fields)) {}

    // The batch and the packet row read from now on.
    void SetBatch(const TDataPacket& packet);
    void SetRow(uint32_t row) { FRow = row; }

    bool Open() override { return true; }
    void First() override {}
    void Next() override {}
    bool Eof() const override { return FPacket == nullptr; }
    void MoveTo(std::size_t) override {}
    // Rows read as they come are not kept: raises Exception.
    std::shared_ptr<report::IReportDataSource> Snapshot() const override;
    std::vector<AnsiString> FieldNames() const override { return FFields; }
    AnsiString DisplayText(const AnsiString& fieldName) const override;

private:
    std::vector<AnsiString> FFields;
    std::vector<int> FColumns; // of FFields in the packet, -1 when it lacks one
    const TDataPacket* FPacket = nullptr;
    uint32_t FRow = 0;
};
