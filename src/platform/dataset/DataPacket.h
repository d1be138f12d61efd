// A data packet in memory: the whole content of a client dataset, its field descriptions and
// every row, stored by column. Fixed-size values sit in one array per column; text and bytes
// of a column share one buffer with an offset per row, so a row costs what its values hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/core/DateTime.h"
#include "platform/dataset/FieldType.h"
#include "platform/dataset/PodArray.h"

// Field attribute flags as the packet formats carry them.
enum TFieldAttribute : uint16_t { faHidden = 1, faReadOnly = 2, faRequired = 4, faLink = 8 };

// A typed parameter of a field or of the packet (WIDTH, DECIMALS, LCID, ...), kept as it came.
struct TPacketParam {
    AnsiString Name;
    uint32_t Type = 0; // the binary form's type word
    std::string Value; // raw value bytes (text for the XML form)
};

struct TFieldDesc {
    TFieldDesc() = default;
    TFieldDesc(AnsiString name, TFieldType type, int32_t size = 0)
        : Name(std::move(name)), DataType(type), Size(size) {}
    AnsiString Name;
    TFieldType DataType = ftUnknown;
    int32_t Size = 0;      // text width in characters, bytes for fixed byte fields
    int32_t Precision = 0; // exact decimals
    int32_t Scale = 0;     // exact decimals: digits after the point (values are scaled integers)
    uint16_t Attributes = 0;
    std::vector<TPacketParam> Params; // further parameters, passed through
};

// How a field type's values are stored.
enum class TStorage : uint8_t {
    Int32,   // smallint, integer, word, boolean, autoinc; date = days since 1899-12-30; time = ms of day
    Int64,   // largeint; BCD/FMTBcd as integers scaled by 10^Scale
    Float64, // float, currency, date-time and timestamp (TDateTime)
    Text,    // strings, memos, blobs and bytes
};
TStorage StorageOf(TFieldType t);

class TColumn {
public:
    explicit TColumn(TStorage storage) : FStorage(storage) { FOffsets.push_back(0); }
    TStorage Storage() const { return FStorage; }
    uint32_t Count() const { return FCount; }

    bool IsNull(uint32_t row) const { return (FNulls[row >> 6] >> (row & 63)) & 1u; }
    int32_t Int32(uint32_t row) const { return FInt32[row]; }
    int64_t Int64(uint32_t row) const { return FInt64[row]; }
    double Float64(uint32_t row) const { return FFloat64[row]; }
    std::string_view Text(uint32_t row) const {
        return std::string_view(FHeap.data() + FOffsets[row], FOffsets[row + 1] - FOffsets[row]);
    }
    // The same as arrays, for loops over many rows: the null flags (row r is bit r % 64 of word
    // r / 64) and the 32-bit values.
    const uint64_t* NullWords() const { return FNulls.data(); }
    const int32_t* Int32Values() const { return FInt32.data(); }

    void Reserve(uint32_t rows, size_t textBytes = 0);
    // The appenders are inline: readers call them once a value.
    void AppendNull() {
        pushNullBit(true);
        switch (FStorage) {
        case TStorage::Int32:
            FInt32.push_back(0);
            break;
        case TStorage::Int64:
            FInt64.push_back(0);
            break;
        case TStorage::Float64:
            FFloat64.push_back(0);
            break;
        case TStorage::Text:
            FOffsets.push_back(FOffsets.back());
            break;
        }
    }
    void AppendInt32(int32_t v) {
        pushNullBit(false);
        FInt32.push_back(v);
    }
    void AppendInt64(int64_t v) {
        pushNullBit(false);
        FInt64.push_back(v);
    }
    void AppendFloat64(double v) {
        pushNullBit(false);
        FFloat64.push_back(v);
    }
    // EDatabaseError when the column's text passes 4 GiB.
    void AppendText(std::string_view v) {
        if (FHeap.size() + v.size() > kMaxTextBytes) textTooLarge();
        pushNullBit(false);
        FHeap.append(v.data(), v.size());
        FOffsets.push_back(static_cast<uint32_t>(FHeap.size()));
    }
    // Drops the values after the first count (a row that was cut off half-way).
    void Truncate(uint32_t count);
    // Gives back what the arrays reserved beyond their values (after the last row is in).
    void ShrinkToFit();
    size_t MemoryBytes() const;
    size_t TextBytes() const { return FHeap.size(); }

private:
    friend class TColumnWriter;
    static constexpr size_t kMaxTextBytes = 0xFFFFFFFFu;
    [[noreturn]] static void textTooLarge();
    void pushNullBit(bool isNull) {
        if ((FCount & 63) == 0) FNulls.push_back(0);
        FNulls.back() |= uint64_t(isNull) << (FCount & 63);
        ++FCount;
    }
    TStorage FStorage;
    uint32_t FCount = 0;
    TPodArray<uint64_t> FNulls;
    TPodArray<int32_t> FInt32;
    TPodArray<int64_t> FInt64;
    TPodArray<double> FFloat64;
    TPodArray<uint32_t> FOffsets;
    TPodArray<char> FHeap;
};

// A reader's way into a column for a batch of rows: each value goes straight into room made at
// the end of the column's arrays, at its row's index, without the appenders' checks per value
// (the reader sees to it that every row gets one value). Open makes room for rows from the
// column's Count() on; Close(rows) keeps the values of the rows below rows, drops any of a row
// cut off half-way, and gives the rest of the room back. In between, the column is used only
// through the writer.
class TColumnWriter {
public:
    void Open(TColumn& column, uint32_t rows);
    void Close(uint32_t rows);

    void SetNull(uint32_t row) {
        FNulls[row >> 6] |= uint64_t{1} << (row & 63);
        switch (FStorage) {
        case TStorage::Int32:
            FInt32[row] = 0;
            break;
        case TStorage::Int64:
            FInt64[row] = 0;
            break;
        case TStorage::Float64:
            FFloat64[row] = 0;
            break;
        case TStorage::Text:
            FOffsets[row + 1] = static_cast<uint32_t>(FHeapUsed);
            break;
        }
    }
    void SetInt32(uint32_t row, int32_t v) { FInt32[row] = v; }
    void SetInt64(uint32_t row, int64_t v) { FInt64[row] = v; }
    void SetFloat64(uint32_t row, double v) { FFloat64[row] = v; }
    // EDatabaseError when the column's text passes 4 GiB. readable: the bytes that may be read
    // from v.data() on; with a piece's room there and in the heap, a short value is copied as a
    // whole piece, which costs less than memcpy for a few bytes.
    [[gnu::always_inline]] void SetText(uint32_t row, std::string_view v, size_t readable = 0) {
        const size_t len = v.size();
        if (len > FHeapRoom - FHeapUsed) growHeap(len);
        char* to = FHeap + FHeapUsed;
        if (len <= kPiece && readable >= kPiece && FHeapRoom - FHeapUsed >= kPiece)
            std::memcpy(to, v.data(), kPiece);
        else if (len != 0)
            copyText(to, v.data(), len);
        FHeapUsed += len;
        FOffsets[row + 1] = static_cast<uint32_t>(FHeapUsed);
    }

private:
    static constexpr size_t kPiece = 16;
    // memcpy out of line: inline, with the bound of a 1-byte length known, the compiler copies
    // by a string instruction that is slow to start.
    static void copyText(char* to, const char* from, size_t bytes);
    void growHeap(size_t bytes);
    TColumn* FColumn = nullptr;
    TStorage FStorage = TStorage::Int32;
    uint64_t* FNulls = nullptr;
    int32_t* FInt32 = nullptr;
    int64_t* FInt64 = nullptr;
    double* FFloat64 = nullptr;
    uint32_t* FOffsets = nullptr;
    char* FHeap = nullptr;
    size_t FHeapUsed = 0; // text bytes written
    size_t FHeapRoom = 0; // bytes the heap holds, never above the 4 GiB of a column
};

// Bounds on what a packet may cost in memory, for packets read from outside: the number of
// values (fields x rows) and the bytes its columns are estimated to take.
struct TPacketLimits {
    uint64_t MaxValues = UINT64_MAX;
    uint64_t MaxBytes = UINT64_MAX;
    // The bounds of a packet that comes in a web server's reply: 256 Mi values, 1 GiB.
    static TPacketLimits ForReplies() { return {uint64_t{1} << 28, uint64_t{1} << 30}; }
};

class TDataPacket {
public:
    std::vector<TFieldDesc> Fields;
    std::vector<TPacketParam> Params; // packet-level parameters

    // Adds a field and its (empty) column; only before rows are added.
    TColumn& AddField(TFieldDesc desc);
    int FieldCount() const { return static_cast<int>(Fields.size()); }
    int FindField(std::string_view name) const; // index ignoring case, or -1
    TColumn& Column(int i) { return FColumns[static_cast<size_t>(i)]; }
    const TColumn& Column(int i) const { return FColumns[static_cast<size_t>(i)]; }

    uint32_t RowCount() const { return FRowCount; }
    // Ends a row: every column must hold exactly one more value than before. EDatabaseError when
    // the rows pass the limits.
    void CommitRow();
    // For a reader that fills the columns through TColumnWriter: the limits that CommitRow checks,
    // for the row that makes `rows` rows with textBytes of text in all columns; and, once the
    // writers are closed, the rows counted in (every column must hold that many values).
    void CheckRowLimits(uint64_t rows, uint64_t textBytes) const {
        if (!WithinLimits(rows, textBytes)) limitPassed(rows);
    }
    bool WithinLimits(uint64_t rows, uint64_t textBytes) const {
        return rows * FColumns.size() <= FLimits.MaxValues &&
               rows * FFixedRowBytes + textBytes <= FLimits.MaxBytes;
    }
    void CommitRows(uint32_t rows);
    // The bytes of text in all columns.
    uint64_t TextBytes() const;
    // Drops the values of a row begun but not committed.
    void DropPartialRow();
    // The rows so far, moved into a packet of the same fields; this one keeps its fields (and
    // room for as many rows again) and starts over without rows.
    TDataPacket TakeRows();
    // Room for that many rows, or for as many as the limits let in.
    void Reserve(uint32_t rows);
    // Rows of this packet's fields that the limits let in.
    uint32_t RowsWithinLimits(uint32_t rows) const;
    void SetLimits(const TPacketLimits& limits) { FLimits = limits; }
    void ShrinkToFit();
    size_t MemoryBytes() const;

private:
    [[noreturn]] void limitPassed(uint64_t rows) const;
    // Bytes a row takes in the columns, text aside.
    uint64_t fixedRowBytes() const;
    std::vector<TColumn> FColumns;
    uint32_t FRowCount = 0;
    uint64_t FFixedRowBytes = 0;
    TPacketLimits FLimits;
};
