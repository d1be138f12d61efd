// Inflating a zlib-compressed reply of the web server: in one piece into a memory stream, or
// piece by piece as the reply arrives.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>

#include "platform/core/MemoryStream.h"

// Inflates the bytes from input's position to its end as one complete zlib stream (RFC 1950)
// and writes them to output at its position; bytes after the end of the zlib stream are
// ignored. Corrupt or truncated data, or data without the zlib header, fails with
// EDecompressionError and writes nothing. Output's position is 0 afterwards, also when there
// was nothing to read. Data that would inflate to more than maxInflated bytes fails with
// EDecompressionError too, before more than that is held in memory.
void DecompressStream(TMemoryStream& input, TMemoryStream& output,
                      size_t maxInflated = std::numeric_limits<size_t>::max());

// One zlib stream inflated as its compressed bytes arrive: each piece of inflated bytes goes to
// the sink at once, so nothing is held here beyond a small buffer. The errors are those of
// DecompressStream, raised by the Write or Finish that meets them.
class TStreamInflater {
public:
    using TSink = std::function<void(std::string_view inflated)>;
    TStreamInflater(size_t maxInflated, TSink sink);
    ~TStreamInflater();
    TStreamInflater(const TStreamInflater&) = delete;
    TStreamInflater& operator=(const TStreamInflater&) = delete;

    // The next compressed bytes; those after the end of the stream are ignored.
    void Write(std::string_view compressed);
    // After the last bytes: fails unless the stream ended (or no byte came at all).
    void Finish();
    bool Ended() const { return FEnded; }
    size_t Inflated() const { return FInflated; }

private:
    struct TState;
    std::unique_ptr<TState> FState;
    TSink FSink;
    size_t FMax;
    size_t FInflated = 0;
    bool FStarted = false;
    bool FEnded = false;
};
