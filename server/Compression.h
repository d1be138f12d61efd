// zlib compression of a reply for the z=true exchange. A large reply is deflated in blocks on
// several threads and the blocks joined into one standard zlib stream (each block ends on a byte
// boundary with a sync flush; the checksum is combined), so any zlib inflater reads it whole.
// The blocks can also be made one by one, for a reply written while its rows are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string CompressReply(const std::string& data, int level, unsigned threads);

namespace zblocks {

// The two bytes that open a stream of blocks (deflate, 32 KiB window, the fast level's mark).
std::string_view Header();
// One block deflated on its own, with no history: raw deflate ending with a sync flush, or, for
// the last block of the stream, with its final block.
std::string Deflate(std::string_view data, int level, bool last);
// The Adler-32 of data, and of two pieces joined from theirs.
uint32_t Adler32(std::string_view data);
uint32_t Combine(uint32_t first, uint32_t second, size_t secondBytes);
// The four bytes that close the stream: the Adler-32 of everything it holds.
std::string Trailer(uint32_t adler);

} // namespace zblocks
