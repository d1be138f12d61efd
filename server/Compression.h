// zlib compression of a reply for the z=true exchange. A large reply is deflated in blocks on
// several threads and the blocks joined into one standard zlib stream (each block ends on a byte
// boundary with a sync flush; the checksum is combined), so any zlib inflater reads it whole.
#pragma once

#include <string>

std::string CompressReply(const std::string& data, int level, unsigned threads);
