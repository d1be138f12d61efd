/*
 * Turns a reply into one zlib stream, either in a single call or from blocks deflated in parallel.
 * CompressReply picks the route by size and thread count; on the parallel route each worker writes
 * only its own slot of the shared vectors, and the result is the header, the parts in order and
 * the trailer. The zblocks functions offer the same steps singly, and a caller must keep that
 * order and pass last for the final block alone.
 */
#include "Compression.h"

#include <zlib.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/core/Exception.h"

namespace {

constexpr size_t kMinBlock = 1u << 20;

[[noreturn]] void fail() {
    throw Exception("Falha ao compactar a resposta");
}

std::string compressWhole(const std::string& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level) != Z_OK)
        fail();
    // compress2 has replaced the worst-case bound in size with the bytes really written.
    out.resize(size);
    return out;
}

// Raw deflate of one block; the last block finishes the stream, the others end with a sync flush.
bool deflateBlock(const char* data, size_t n, int level, bool last, std::string& out) {
    z_stream z{};
    // Negative window bits give raw deflate without a header or checksum, so blocks can stand back
    // to back inside one stream.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // The spare 16 bytes leave room for the empty stored block that a sync flush appends.
    out.resize(deflateBound(&z, static_cast<uLong>(n)) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    bool ok = last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return ok;
}

} // namespace

std::string_view zblocks::Header() {
    // (0x78 << 8 | 0x01) % 31 == 0.
    return std::string_view("\x78\x01", 2);
}

std::string zblocks::Deflate(std::string_view data, int level, bool last) {
    std::string out;
    if (!deflateBlock(data.data(), data.size(), level, last, out)) fail();
    return out;
}

uint32_t zblocks::Adler32(std::string_view data) {
    return static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()),
                                         static_cast<uInt>(data.size())));
}

uint32_t zblocks::Combine(uint32_t first, uint32_t second, size_t secondBytes) {
    return static_cast<uint32_t>(adler32_combine(first, second, static_cast<z_off_t>(secondBytes)));
}

std::string zblocks::Trailer(uint32_t adler) {
    std::string out;
    // Most significant byte first, as zlib requires: 0x11E60398 is written as 11 E6 03 98.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((adler >> shift) & 0xFF));
    return out;
}

std::string CompressReply(const std::string& data, int level, unsigned threads) {
    // Zero threads count as one. With 8 threads, 5 MiB gives 5 blocks, while 1.5 MiB gives 1 and
    // is compressed whole.
    const size_t blocks = std::min<size_t>(std::max(1u, threads), data.size() / kMinBlock);
    if (blocks < 2) return compressWhole(data, level);
    // Rounded up so that the blocks cover all the data: 2097153 bytes in 2 blocks split into
    // 1048577 and 1048576.
    const size_t blockSize = (data.size() + blocks - 1) / blocks;
    std::vector<std::string> parts(blocks);
    std::vector<uint32_t> sums(blocks);
    // Not vector<bool>, whose packed bits would make neighbouring workers write to the same byte.
    std::vector<char> ok(blocks, 0);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < blocks; ++i)
        workers.emplace_back([&, i] {
            const size_t begin = i * blockSize, n = std::min(blockSize, data.size() - begin);
            const char* p = data.data() + begin;
            ok[i] = deflateBlock(p, n, level, i + 1 == blocks, parts[i]) ? 1 : 0;
            sums[i] = zblocks::Adler32(std::string_view(p, n));
        });
    for (auto& w : workers)
        w.join();
    // Thrown only after the joins, since destroying a joinable thread ends the process.
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) fail();

    uint32_t sum = sums[0];
    for (size_t i = 1; i < blocks; ++i)
        sum = zblocks::Combine(sum, sums[i], std::min(blockSize, data.size() - i * blockSize));
    // Two header bytes and four trailer bytes.
    size_t total = 6;
    for (const auto& part : parts)
        total += part.size();
    std::string out;
    out.reserve(total);
    out += zblocks::Header();
    for (const auto& part : parts)
        out += part;
    out += zblocks::Trailer(sum);
    return out;
}
