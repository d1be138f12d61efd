#include "viewer/report/ListBatchRows.h"

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/dataset/Field.h"

void TBatchReportRows::SetBatch(const TDataPacket& packet) {
    FColumns.clear();
    for (const AnsiString& name : FFields)
        FColumns.push_back(packet.FindField(name));
    FPacket = &packet;
    FRow = 0;
}

std::shared_ptr<report::IReportDataSource> TBatchReportRows::Snapshot() const {
    throw Exception("as linhas lidas uma a uma n\xE3o s\xE3o guardadas");
}

AnsiString TBatchReportRows::DisplayText(const AnsiString& fieldName) const {
    if (!FPacket) return {};
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (FFields[i] != fieldName && !SameText(FFields[i], fieldName)) continue;
        const int c = FColumns[i];
        return c < 0 ? AnsiString()
                     : FieldDisplayText(FPacket->Fields[static_cast<size_t>(c)], FPacket->Column(c), FRow);
    }
    return {};
}
