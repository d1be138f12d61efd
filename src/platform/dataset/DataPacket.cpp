/*
 * Stores rows by column: each TColumn has a bitmap for nulls and either a fixed-width array or,
 * for text, offsets into one character heap. Values are appended column by column, and a row
 * belongs to the packet only once CommitRow or CommitRows has found the columns equally long.
 * TColumnWriter is the bulk path: Open makes room and takes raw pointers, and Close sets the final
 * sizes. Limits on values and bytes bound the growth of a packet, and TakeRows hands over a filled
 * batch while leaving an empty packet with the same fields.
 */
#include "platform/dataset/DataPacket.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"

// Decides which array a column uses, so fixedRowBytes and the switches on FStorage depend on it.
// Types not listed are kept as text.
TStorage StorageOf(TFieldType t) {
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        return TStorage::Int32;
    case ftLargeint:
    case ftBCD:
    case ftFMTBcd:
        return TStorage::Int64;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftTimeStamp:
        return TStorage::Float64;
    default:
        return TStorage::Text;
    }
}

void TColumn::Reserve(uint32_t rows, size_t textBytes) {
    // One bit per row in 64-bit words, rounded up: 65 rows need 2 words.
    FNulls.reserve((rows + 63) / 64);
    switch (FStorage) {
    case TStorage::Int32:
        FInt32.reserve(rows);
        break;
    case TStorage::Int64:
        FInt64.reserve(rows);
        break;
    case TStorage::Float64:
        FFloat64.reserve(rows);
        break;
    case TStorage::Text:
        // One offset more than rows, since a text ends where the next offset points.
        FOffsets.reserve(rows + 1u);
        FHeap.reserve(textBytes);
        break;
    }
}

void TColumn::Truncate(uint32_t count) {
    if (count >= FCount) return;
    FCount = count;
    FNulls.resize((count + 63) / 64);
    // Clears the bits past the new count, which later appends expect to be zero. For 70 rows, 70 &
    // 63 is 6 and the mask keeps the low 6 bits of the second word. A multiple of 64 fills its
    // last word, and a count of 0 has no last word to touch.
    if (count & 63) FNulls.back() &= (uint64_t{1} << (count & 63)) - 1;
    switch (FStorage) {
    case TStorage::Int32:
        FInt32.resize(count);
        break;
    case TStorage::Int64:
        FInt64.resize(count);
        break;
    case TStorage::Float64:
        FFloat64.resize(count);
        break;
    case TStorage::Text:
        FOffsets.resize(count + 1u);
        // The offsets are cut first, so their last entry is the end of the text that stays.
        FHeap.resize(FOffsets.back());
        break;
    }
}

void TColumn::textTooLarge() {
    throw EDatabaseError("Result too large: a column holds more than 4 GiB of text");
}

// Here rows is the number of rows to add to those present, while Close takes the new total.
// Between the two calls the writer works through cached pointers, so the column must not be
// changed by other means.
void TColumnWriter::Open(TColumn& column, uint32_t rows) {
    FColumn = &column;
    FStorage = column.FStorage;
    const size_t end = size_t{column.FCount} + rows;
    column.FNulls.resize((end + 63) / 64); // the bits past the count are zero
    FNulls = column.FNulls.data();
    switch (FStorage) {
    case TStorage::Int32:
        column.FInt32.makeRoom(end);
        FInt32 = column.FInt32.data();
        break;
    case TStorage::Int64:
        column.FInt64.makeRoom(end);
        FInt64 = column.FInt64.data();
        break;
    case TStorage::Float64:
        column.FFloat64.makeRoom(end);
        FFloat64 = column.FFloat64.data();
        break;
    case TStorage::Text:
        column.FOffsets.makeRoom(end + 1);
        FOffsets = column.FOffsets.data();
        FHeap = column.FHeap.data();
        FHeapUsed = column.FHeap.size();
        // The usable room is capped at the text limit even when the heap has more capacity, so
        // that passing the limit leads to growHeap and its error.
        FHeapRoom = std::min(column.FHeap.capacity(), TColumn::kMaxTextBytes);
        break;
    }
}

void TColumnWriter::Close(uint32_t rows) {
    TColumn& c = *FColumn;
    c.FCount = rows;
    c.FNulls.SetSize((rows + 63) / 64);
    // Rows written beyond the final count may have left null bits behind; they are cleared as in
    // Truncate.
    if (rows & 63) c.FNulls.back() &= (uint64_t{1} << (rows & 63)) - 1;
    switch (FStorage) {
    case TStorage::Int32:
        c.FInt32.SetSize(rows);
        break;
    case TStorage::Int64:
        c.FInt64.SetSize(rows);
        break;
    case TStorage::Float64:
        c.FFloat64.SetSize(rows);
        break;
    case TStorage::Text:
        c.FOffsets.SetSize(rows + 1u);
        // The end offset of the last kept row gives the heap size, which drops text written for
        // rows that are not kept.
        c.FHeap.SetSize(c.FOffsets[rows]);
        break;
    }
    FColumn = nullptr;
}

void TColumnWriter::copyText(char* to, const char* from, size_t bytes) {
    std::memcpy(to, from, bytes);
}

void TColumnWriter::growHeap(size_t bytes) {
    // Tested before anything changes, so the column is intact when the error is thrown.
    if (FHeapUsed + bytes > TColumn::kMaxTextBytes) TColumn::textTooLarge();
    TPodArray<char>& heap = FColumn->FHeap;
    heap.SetSize(FHeapUsed); // what the room holds so far moves with it
    heap.makeRoom(FHeapUsed + bytes);
    // Growing may move the heap, so the cached pointer and room are taken again.
    FHeap = heap.data();
    FHeapRoom = std::min(heap.capacity(), TColumn::kMaxTextBytes);
}

void TColumn::ShrinkToFit() {
    FNulls.shrink_to_fit();
    FInt32.shrink_to_fit();
    FInt64.shrink_to_fit();
    FFloat64.shrink_to_fit();
    FOffsets.shrink_to_fit();
    FHeap.shrink_to_fit();
}

// Counts capacity, not use, so reserved space is included; the factors are the element sizes in
// bytes.
size_t TColumn::MemoryBytes() const {
    return FNulls.capacity() * 8 + FInt32.capacity() * 4 + FInt64.capacity() * 8 + FFloat64.capacity() * 8 +
           FOffsets.capacity() * 4 + FHeap.capacity();
}

TColumn& TDataPacket::AddField(TFieldDesc desc) {
    // A new column would be empty beside filled ones, which breaks the rule that all columns hold
    // FRowCount values.
    if (FRowCount != 0) throw EDatabaseError("Fields cannot be added to a packet that holds rows");
    TStorage storage = StorageOf(desc.DataType);
    Fields.push_back(std::move(desc));
    FColumns.emplace_back(storage);
    // Kept up to date here so that RowsWithinLimits need not walk the columns. The returned
    // reference may become invalid when another field is added.
    FFixedRowBytes = fixedRowBytes();
    return FColumns.back();
}

int TDataPacket::FindField(std::string_view name) const {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (SameText(Fields[i].Name, name)) return static_cast<int>(i);
    return -1;
}

namespace {

// "(N campos em mais de R registros)", the shape of a packet that passed a limit.
AnsiString shapeOf(size_t fields, uint32_t rows) {
    return "(" + IntToStr(int64_t(fields)) + (fields == 1 ? " campo" : " campos") + " em mais de " +
           IntToStr(int64_t(rows)) + " registros)";
}

} // namespace

// Expects exactly one new value in each column. The row count rises only after the checks, so when
// one throws, DropPartialRow can cut the columns back to the last complete row.
void TDataPacket::CommitRow() {
    uint64_t text = 0;
    for (const auto& c : FColumns) {
        if (c.Count() != FRowCount + 1)
            throw EDatabaseError("Data packet row is incomplete: every field needs one value");
        text += c.TextBytes();
    }
    CheckRowLimits(uint64_t{FRowCount} + 1, text);
    ++FRowCount;
}

// Here rows is the new total, as given to TColumnWriter::Close, not the number of rows added.
void TDataPacket::CommitRows(uint32_t rows) {
    for (const auto& c : FColumns)
        if (c.Count() != rows)
            throw EDatabaseError("Data packet row is incomplete: every field needs one value");
    FRowCount = rows;
}

uint64_t TDataPacket::TextBytes() const {
    uint64_t text = 0;
    for (const auto& c : FColumns)
        text += c.TextBytes();
    return text;
}

// The message for the row that makes `rows` rows, the packet's shape being the rows before it.
void TDataPacket::limitPassed(uint64_t rows) const {
    // With a limit of 1000 values and 3 fields, row 334 would make 1002 values, so the message
    // reports more than 333 rows. If the value limit was not passed, the byte limit is named as
    // the cause.
    const uint32_t before = static_cast<uint32_t>(rows - 1);
    if (rows * FColumns.size() > FLimits.MaxValues)
        throw EDatabaseError("O pacote de dados passa do limite de " + IntToStr(int64_t(FLimits.MaxValues)) +
                             " valores " + shapeOf(FColumns.size(), before));
    throw EDatabaseError("O pacote de dados passa do limite de " + IntToStr(int64_t(FLimits.MaxBytes)) +
                         " bytes na mem\xF3ria " + shapeOf(FColumns.size(), before));
}

uint64_t TDataPacket::fixedRowBytes() const {
    // A value's slot in its column, plus its bit in the column's null map (rounded up).
    uint64_t n = 0;
    // Text counts 4 bytes for its offset only, not its characters. An Int32, a Text and a Float64
    // column give 4 + 4 + 8, plus 1 byte for three null bits, so 17.
    for (const auto& c : FColumns)
        n += c.Storage() == TStorage::Int32 ? 4 : c.Storage() == TStorage::Text ? 4 : 8;
    return n + (FColumns.size() + 7) / 8;
}

// Columns that had not yet received a value for the unfinished row are left alone by Truncate.
void TDataPacket::DropPartialRow() {
    for (auto& c : FColumns)
        c.Truncate(FRowCount);
}

TDataPacket TDataPacket::TakeRows() {
    TDataPacket taken;
    taken.Fields = Fields;
    taken.Params = Params;
    taken.FFixedRowBytes = FFixedRowBytes;
    taken.FLimits = FLimits;
    taken.FRowCount = FRowCount;
    taken.FColumns.reserve(FColumns.size());
    for (TColumn& c : FColumns) {
        taken.FColumns.push_back(std::move(c));
        const TColumn& full = taken.FColumns.back();
        // The moved-from column is replaced before reuse and given room for as many rows and as
        // much text as the batch just taken, so a similar next batch need not regrow it.
        c = TColumn(full.Storage());
        c.Reserve(full.Count(), full.TextBytes());
    }
    FRowCount = 0;
    return taken;
}

// Gives an upper bound that ignores text characters. With 3 fields, 17 bytes per row and limits of
// 1000 values and 1700 bytes, a request for 500 rows drops to 333 and then to 100. Both tests
// avoid dividing by zero in a packet without fields.
uint32_t TDataPacket::RowsWithinLimits(uint32_t rows) const {
    uint64_t r = rows;
    if (!FColumns.empty()) r = std::min<uint64_t>(r, FLimits.MaxValues / FColumns.size());
    if (const uint64_t perRow = FFixedRowBytes; perRow > 0)
        r = std::min<uint64_t>(r, FLimits.MaxBytes / perRow);
    return static_cast<uint32_t>(r);
}

void TDataPacket::Reserve(uint32_t rows) {
    // Capped first, so an excessive row estimate does not reserve more than the limits could ever
    // admit.
    rows = RowsWithinLimits(rows);
    for (auto& c : FColumns)
        c.Reserve(rows);
}

void TDataPacket::ShrinkToFit() {
    for (auto& c : FColumns)
        c.ShrinkToFit();
}

size_t TDataPacket::MemoryBytes() const {
    size_t n = 0;
    for (const auto& c : FColumns)
        n += c.MemoryBytes();
    return n;
}
