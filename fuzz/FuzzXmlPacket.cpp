// Fuzzes the reader of the XML form of data packets, as a web server's reply reaches it.
#include "PacketFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPacketReader(DecodeXmlPacket, data, size);
    return 0;
}
