#include "viewer/stockcard/XlsxZip.h"

#include <zlib.h>

#include <limits>

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50, kDataDescriptor = 0x08074b50, kCentralHeader = 0x02014b50,
                   kEnd = 0x06054b50, kZip64End = 0x06064b50, kZip64Locator = 0x07064b50;
constexpr uint16_t kVersion = 20, kVersionZip64 = 45;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01, the earliest a ZIP holds
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

[[noreturn]] void zlibFailed(int code) {
    throw EExportError(AnsiString("Falha ao comprimir a planilha (zlib ") + std::to_string(code) + ")");
}

} // namespace

TRawDeflater::TRawDeflater() : FStream(new z_stream{}) {
    const int e = deflateInit2(FStream, kXlsxDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (e != Z_OK) {
        delete FStream;
        zlibFailed(e);
    }
}

TRawDeflater::~TRawDeflater() {
    deflateEnd(FStream);
    delete FStream;
}

void TRawDeflater::run(std::string_view in, int flush, std::string& out) {
    FStream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    FStream->avail_in = static_cast<uInt>(in.size());
    if (!in.empty()) {
        FCrc = static_cast<uint32_t>(crc32_z(FCrc, reinterpret_cast<const Bytef*>(in.data()), in.size()));
        FLength += in.size();
    }
    while (true) {
        const size_t at = out.size();
        const size_t room = deflateBound(FStream, FStream->avail_in) + 64;
        out.resize(at + room);
        FStream->next_out = reinterpret_cast<Bytef*>(out.data() + at);
        FStream->avail_out = static_cast<uInt>(room);
        const int e = deflate(FStream, flush);
        out.resize(at + room - FStream->avail_out);
        if (e == Z_STREAM_END) return;
        if (e != Z_OK && e != Z_BUF_ERROR) zlibFailed(e);
        if (FStream->avail_in == 0 && FStream->avail_out != 0) return;
    }
}

void TRawDeflater::Write(std::string_view in, std::string& out) {
    if (!in.empty()) run(in, Z_NO_FLUSH, out);
}

void TRawDeflater::EndPart(std::string& out) {
    run({}, Z_SYNC_FLUSH, out);
}

void TRawDeflater::Finish(std::string& out) {
    run({}, Z_FINISH, out);
}

void TRawDeflater::Reset() {
    const int e = deflateReset(FStream);
    if (e != Z_OK) zlibFailed(e);
    FCrc = 0;
    FLength = 0;
}

uint32_t CombineCrc(uint32_t first, uint32_t second, uint64_t secondLength) {
    return static_cast<uint32_t>(crc32_combine64(first, second, static_cast<z_off64_t>(secondLength)));
}

void TZipWriter::BeginEntry(const std::string& name) {
    FEntries.push_back(TEntry{name, FOffset});
    std::string h;
    put32(h, kLocalHeader);
    put16(h, kVersion);
    put16(h, kFlagDescriptor);
    put16(h, kDeflated);
    put16(h, 0); // time
    put16(h, kDosDate);
    put32(h, 0); // CRC and sizes: in the data descriptor
    put32(h, 0);
    put32(h, 0);
    put16(h, static_cast<uint16_t>(name.size()));
    put16(h, 0);
    h += name;
    write(h);
    FEntryStart = FOffset;
}

void TZipWriter::WriteDeflated(std::string_view bytes) {
    write(bytes);
}

void TZipWriter::EndEntry(uint32_t crc, uint64_t length) {
    TEntry& e = FEntries.back();
    e.Crc = crc;
    e.Compressed = FOffset - FEntryStart;
    e.Length = length;
    std::string d;
    put32(d, kDataDescriptor);
    put32(d, crc);
    if (e.Compressed >= kMax32 || e.Length >= kMax32) {
        put64(d, e.Compressed);
        put64(d, e.Length);
    } else {
        put32(d, static_cast<uint32_t>(e.Compressed));
        put32(d, static_cast<uint32_t>(e.Length));
    }
    write(d);
}

void TZipWriter::AddEntry(const std::string& name, std::string_view content) {
    TRawDeflater deflater;
    std::string deflated;
    deflater.Write(content, deflated);
    deflater.Finish(deflated);
    BeginEntry(name);
    WriteDeflated(deflated);
    EndEntry(deflater.Crc(), deflater.Length());
}

void TZipWriter::Finish() {
    const uint64_t directoryStart = FOffset;
    std::string c;
    for (const TEntry& e : FEntries) {
        // Values past 32 bits go into the ZIP64 extra field, in its order; the header says 0xFFFFFFFF.
        std::string extra;
        if (e.Length >= kMax32) put64(extra, e.Length);
        if (e.Compressed >= kMax32) put64(extra, e.Compressed);
        if (e.Offset >= kMax32) put64(extra, e.Offset);
        const bool zip64 = !extra.empty();
        put32(c, kCentralHeader);
        put16(c, zip64 ? kVersionZip64 : kVersion);
        put16(c, zip64 ? kVersionZip64 : kVersion);
        put16(c, kFlagDescriptor);
        put16(c, kDeflated);
        put16(c, 0);
        put16(c, kDosDate);
        put32(c, e.Crc);
        put32(c, static_cast<uint32_t>(std::min(e.Compressed, kMax32)));
        put32(c, static_cast<uint32_t>(std::min(e.Length, kMax32)));
        put16(c, static_cast<uint16_t>(e.Name.size()));
        put16(c, static_cast<uint16_t>(zip64 ? extra.size() + 4 : 0));
        put16(c, 0); // comment
        put16(c, 0); // disk
        put16(c, 0); // internal attributes
        put32(c, 0); // external attributes
        put32(c, static_cast<uint32_t>(std::min(e.Offset, kMax32)));
        c += e.Name;
        if (zip64) {
            put16(c, 0x0001);
            put16(c, static_cast<uint16_t>(extra.size()));
            c += extra;
        }
        if (c.size() >= (1 << 16)) {
            write(c);
            c.clear();
        }
    }
    write(c);
    c.clear();
    const uint64_t directorySize = FOffset - directoryStart;
    const uint64_t count = FEntries.size();
    if (directoryStart >= kMax32 || directorySize >= kMax32 || count >= 0xFFFF) {
        const uint64_t zip64End = FOffset;
        put32(c, kZip64End);
        put64(c, 44);
        put16(c, kVersionZip64);
        put16(c, kVersionZip64);
        put32(c, 0);
        put32(c, 0);
        put64(c, count);
        put64(c, count);
        put64(c, directorySize);
        put64(c, directoryStart);
        put32(c, kZip64Locator);
        put32(c, 0);
        put64(c, zip64End);
        put32(c, 1);
    }
    put32(c, kEnd);
    put16(c, 0);
    put16(c, 0);
    put16(c, static_cast<uint16_t>(std::min<uint64_t>(count, 0xFFFF)));
    put16(c, static_cast<uint16_t>(std::min<uint64_t>(count, 0xFFFF)));
    put32(c, static_cast<uint32_t>(std::min(directorySize, kMax32)));
    put32(c, static_cast<uint32_t>(std::min(directoryStart, kMax32)));
    put16(c, 0);
    write(c);
    FOut.Flush();
}
