// Fuzzes the inflating of compressed replies. The first byte picks the mode: either the rest is
// taken as a compressed reply as it came from the network, or the rest is compressed here,
// followed by stray bytes, and must inflate back to exactly itself after what the output
// stream held before its position, or be refused when it is larger than the size limit.
#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/Exception.h"
#include "util/DecompressStream.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::string Compressed(const std::string& plain, int level) {
    uLongf size = compressBound(plain.size());
    std::string out(size, '\0');
    Check(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                    plain.size(), level) == Z_OK);
    out.resize(size);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool roundTrip = input.ConsumeBool();
    TMemoryStream in, out;
    if (!roundTrip) {
        const size_t skip = input.ConsumeIntegralInRange<size_t>(0, 3);
        const std::string reply = input.ConsumeRemainingBytesAsString();
        in.Write(reply.data(), reply.size());
        in.SetPosition(skip);
        try {
            DecompressStream(in, out);
        } catch (const EDecompressionError&) {
            Check(out.Size() == 0); // nothing is written on failure
        }
        Check(out.Position() == 0);
        return 0;
    }

    const int level = input.ConsumeIntegralInRange(0, 9);
    const size_t limit = input.ConsumeBool() ? SIZE_MAX : input.ConsumeIntegralInRange<size_t>(0, 4096);
    const std::string before = input.ConsumeRandomLengthString(64);
    const size_t outPos = input.ConsumeIntegralInRange<size_t>(0, before.size());
    const std::string stray = input.ConsumeRandomLengthString(16);
    const std::string plain = input.ConsumeRemainingBytesAsString();
    const std::string z = Compressed(plain, level);
    in.Write("junk", 4);
    in.Write(z.data(), z.size());
    in.Write(stray.data(), stray.size());
    in.SetPosition(4);
    out.Write(before.data(), before.size());
    out.SetPosition(outPos);

    if (plain.size() > limit) {
        // Too large for the limit: refused, and the output holds what it held.
        bool refused = false;
        try {
            DecompressStream(in, out, limit);
        } catch (const EDecompressionError&) {
            refused = true;
        }
        Check(refused && out.Bytes() == before);
        return 0;
    }
    DecompressStream(in, out, limit);

    std::string expected = before;
    if (outPos + plain.size() > expected.size()) expected.resize(outPos + plain.size());
    expected.replace(outPos, plain.size(), plain);
    Check(out.Bytes() == expected);
    Check(out.Position() == 0);
    return 0;
}
