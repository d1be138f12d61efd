// The ZIP container of a workbook, written front to back into a byte sink: each entry is
// deflated by zlib at kXlsxDeflateLevel, its sizes and checksum follow it in a data descriptor,
// and the central directory ends the file (with ZIP64 records wherever a size or an offset passes
// 4 GiB). A deflater of its own makes the raw deflate parts that an entry is built from: parts
// ended by a sync flush join into one stream, so a sheet's rows can be deflated before its head.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/ByteSink.h"

struct z_stream_s;

// zlib's level for every part of a workbook: its fastest (a sheet comes out a little larger than at
// the default level, in a fraction of the time).
inline constexpr int kXlsxDeflateLevel = 1;

// Raw deflate (no zlib header) of bytes given in pieces, its output appended to a string; the
// checksum (CRC-32) and the length of what went in are kept.
class TRawDeflater {
public:
    TRawDeflater();
    ~TRawDeflater();
    TRawDeflater(const TRawDeflater&) = delete;
    TRawDeflater& operator=(const TRawDeflater&) = delete;

    void Write(std::string_view in, std::string& out);
    // Ends the part on a byte boundary without ending the stream (Z_SYNC_FLUSH): a part that
    // another part follows.
    void EndPart(std::string& out);
    // Ends the stream (Z_FINISH): the last part of an entry.
    void Finish(std::string& out);
    // Starts a new part of nothing yet, with no reference to what went before.
    void Reset();

    uint32_t Crc() const { return FCrc; }
    uint64_t Length() const { return FLength; }

private:
    void run(std::string_view in, int flush, std::string& out);
    z_stream_s* FStream;
    uint32_t FCrc = 0;
    uint64_t FLength = 0;
};

// The CRC-32 of two pieces one after the other, from theirs and the second's length.
uint32_t CombineCrc(uint32_t first, uint32_t second, uint64_t secondLength);

class TZipWriter {
public:
    explicit TZipWriter(TByteSink& out) : FOut(out) {}

    // An entry whose deflated bytes are written by WriteDeflated, then ended with what went in.
    void BeginEntry(const std::string& name);
    void WriteDeflated(std::string_view bytes);
    void EndEntry(uint32_t crc, uint64_t length);
    // A whole entry from its bytes.
    void AddEntry(const std::string& name, std::string_view content);
    // The central directory; then flushes the sink.
    void Finish();

private:
    struct TEntry {
        std::string Name;
        uint64_t Offset = 0, Compressed = 0, Length = 0;
        uint32_t Crc = 0;
    };
    void write(std::string_view bytes) {
        FOut.Write(bytes);
        FOffset += bytes.size();
    }
    TByteSink& FOut;
    uint64_t FOffset = 0;
    uint64_t FEntryStart = 0;
    std::vector<TEntry> FEntries;
};
