#include "util/DecompressStream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <new>
#include <string>

#include "platform/core/Exception.h"

namespace {

[[noreturn]] void fail(const z_stream& zs, int rc) {
    AnsiString why = zs.msg ? zs.msg : rc == Z_MEM_ERROR ? "out of memory" : "error " + std::to_string(rc);
    throw EDecompressionError("Dados compactados inv\xE1lidos: " + why);
}

struct TInflater {
    z_stream zs{};
    TInflater() {
        int rc = inflateInit(&zs);
        if (rc != Z_OK) fail(zs, rc);
    }
    ~TInflater() { inflateEnd(&zs); }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
};

} // namespace

void DecompressStream(TMemoryStream& input, TMemoryStream& output, size_t maxInflated) {
    size_t start = input.Position();
    size_t count = input.Size() - start;
    if (count > 0) {
        const std::string& in = input.Bytes();
        std::string inflated;
        TInflater z;
        const unsigned char* next = reinterpret_cast<const unsigned char*>(in.data()) + start;
        size_t left = count;
        // One byte more than allowed tells that the data inflates to too much.
        const size_t room = maxInflated == std::numeric_limits<size_t>::max() ? maxInflated : maxInflated + 1;
        // Compressed replies inflate to several times their size; grow in steps of that guess.
        inflated.resize(std::min({std::max<size_t>(count * 4, size_t{64} * 1024), size_t{256} << 20, room}));
        size_t produced = 0;
        for (;;) {
            if (z.zs.avail_in == 0 && left > 0) {
                z.zs.next_in = const_cast<unsigned char*>(next);
                z.zs.avail_in = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
                next += z.zs.avail_in;
                left -= z.zs.avail_in;
            }
            if (produced == inflated.size()) {
                if (produced > maxInflated)
                    throw EDecompressionError(FormatMessage(
                        "Os dados descompactados excedem o limite de %s bytes", std::to_string(maxInflated)));
                inflated.resize(inflated.size() > room / 2 ? room : inflated.size() * 2);
            }
            size_t space = std::min<size_t>(inflated.size() - produced, UINT_MAX);
            z.zs.next_out = reinterpret_cast<unsigned char*>(inflated.data()) + produced;
            z.zs.avail_out = static_cast<uInt>(space);
            int rc = inflate(&z.zs, Z_NO_FLUSH);
            produced += space - z.zs.avail_out;
            if (rc == Z_STREAM_END) {
                if (produced > maxInflated)
                    throw EDecompressionError(FormatMessage(
                        "Os dados descompactados excedem o limite de %s bytes", std::to_string(maxInflated)));
                break;
            }
            if (rc == Z_BUF_ERROR && z.zs.avail_in == 0 && left == 0)
                throw EDecompressionError("Dados compactados incompletos");
            if (rc != Z_OK && rc != Z_BUF_ERROR) fail(z.zs, rc);
        }
        input.SetPosition(input.Size());
        if (output.Size() == 0) {
            inflated.resize(produced);
            output.Bytes().swap(inflated); // a large packet is not copied once more
        } else {
            output.Write(inflated.data(), produced);
        }
    }
    output.SetPosition(0);
}
