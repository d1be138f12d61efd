// Inflating a zlib-compressed reply of the web server into a memory stream.
#pragma once

#include <cstddef>
#include <limits>

#include "platform/core/MemoryStream.h"

// Inflates the bytes from input's position to its end as one complete zlib stream (RFC 1950)
// and writes them to output at its position; bytes after the end of the zlib stream are
// ignored. Corrupt or truncated data, or data without the zlib header, fails with
// EDecompressionError and writes nothing. Output's position is 0 afterwards, also when there
// was nothing to read. Data that would inflate to more than maxInflated bytes fails with
// EDecompressionError too, before more than that is held in memory.
void DecompressStream(TMemoryStream& input, TMemoryStream& output,
                      size_t maxInflated = std::numeric_limits<size_t>::max());
