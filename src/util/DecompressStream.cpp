/*
 * Inflates zlib data piece by piece through a fixed buffer and hands the result to a sink, under a
 * limit on the total size. Input may be split anywhere, as the zlib state lives on between writes;
 * a final check tells whether the stream reached its end. The stream-to-stream routine uses this
 * with a sink that collects blocks, and touches the output's contents only after that check has
 * passed.
 */
#include "util/DecompressStream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/core/Exception.h"

namespace {

[[noreturn]] void fail(const z_stream& zs, int rc) {
    AnsiString why = zs.msg ? zs.msg : rc == Z_MEM_ERROR ? "out of memory" : "error " + std::to_string(rc);
    throw EDecompressionError("Dados compactados inv\xE1lidos: " + why);
}

[[noreturn]] void tooLarge(size_t max) {
    throw EDecompressionError(
        FormatMessage("Os dados descompactados excedem o limite de %s bytes", std::to_string(max)));
}

constexpr size_t kOutBuffer = size_t{256} * 1024;

} // namespace

struct TStreamInflater::TState {
    // Zeroed, so that zlib uses its default allocators and starts without input. A TState must not
    // be copied: two destructors would end the same zlib state.
    z_stream zs{};
    std::vector<unsigned char> out = std::vector<unsigned char>(kOutBuffer);
    TState() {
        const int rc = inflateInit(&zs);
        if (rc != Z_OK) fail(zs, rc);
    }
    ~TState() { inflateEnd(&zs); }
};

TStreamInflater::TStreamInflater(size_t maxInflated, TSink sink)
    : FState(std::make_unique<TState>()), FSink(std::move(sink)), FMax(maxInflated) {}

// Defined here because deleting the state needs the complete TState.
TStreamInflater::~TStreamInflater() = default;

void TStreamInflater::Write(std::string_view compressed) {
    // An empty piece does not count as a start, and bytes after the end of the zlib stream are
    // ignored.
    if (compressed.empty() || FEnded) return;
    FStarted = true;
    z_stream& zs = FState->zs;
    const auto* next = reinterpret_cast<const unsigned char*>(compressed.data());
    size_t left = compressed.size();
    while (!FEnded && (left > 0 || zs.avail_in > 0)) {
        if (zs.avail_in == 0) {
            zs.next_in = const_cast<unsigned char*>(next);
            // avail_in is a uInt, so a larger piece goes in by portions: 5 GiB is fed as 4 GiB
            // less one byte, then the rest.
            zs.avail_in = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
            next += zs.avail_in;
            left -= zs.avail_in;
        }
        zs.next_out = FState->out.data();
        zs.avail_out = static_cast<uInt>(FState->out.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = FState->out.size() - zs.avail_out;
        // Z_BUF_ERROR only means that no progress was possible with the present buffers; more
        // input can continue the stream.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) fail(zs, rc);
        // One byte past the limit tells that the data inflates to too much; none is handed on.
        if (produced > FMax - FInflated) tooLarge(FMax);
        // The check above keeps FInflated at or below FMax, so its subtraction cannot wrap. With a
        // limit of 10 and 8 bytes inflated, 3 more exceed the remaining 2 and throw before the
        // sink sees them.
        FInflated += produced;
        if (produced > 0) FSink({reinterpret_cast<const char*>(FState->out.data()), produced});
        if (rc == Z_STREAM_END)
            FEnded = true;
        else if (rc == Z_BUF_ERROR && produced == 0 && zs.avail_in == 0 && left == 0)
            break;
    }
    zs.avail_in = 0; // nothing of this piece is read later
}

void TStreamInflater::Finish() {
    // Without any input there is nothing to complete, so that case passes.
    if (FStarted && !FEnded) throw EDecompressionError("Dados compactados incompletos");
}

void DecompressStream(TMemoryStream& input, TMemoryStream& output, size_t maxInflated) {
    const size_t start = input.Position();
    // The input's position must not lie beyond its size, or this unsigned difference wraps.
    const size_t count = input.Size() - start;
    if (count > 0) {
        // Collected in blocks, so that growing never holds an old and a new copy at once, and a
        // stream that passes the limit fails with no more than the limit held.
        constexpr size_t kBlock = size_t{16} << 20;
        std::vector<std::string> blocks;
        size_t total = 0;
        TStreamInflater z(maxInflated, [&](std::string_view piece) {
            while (!piece.empty()) {
                if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
                    blocks.emplace_back();
                    // The new block is already counted, so size 1 means the first: 20 MiB fills
                    // blocks of 1 and 16 MiB and puts 3 MiB in a third.
                    blocks.back().reserve(blocks.size() == 1 ? size_t{1} << 20 : kBlock);
                }
                std::string& b = blocks.back();
                const size_t n = std::min(piece.size(), b.capacity() - b.size());
                b.append(piece.substr(0, n));
                piece.remove_prefix(n);
                total += n;
            }
        });
        z.Write(std::string_view(input.Bytes()).substr(start));
        z.Finish();
        input.SetPosition(input.Size());
        if (blocks.size() == 1 && output.Size() == 0) {
            output.Bytes().swap(blocks.front()); // a small packet is not copied once more
        } else {
            if (output.Size() == 0) output.Bytes().reserve(total);
            for (std::string& b : blocks) {
                output.Write(b.data(), b.size());
                // Swapping with an empty string releases the block's memory at once, which clear()
                // need not do.
                std::string().swap(b);
            }
        }
    }
    output.SetPosition(0);
}
