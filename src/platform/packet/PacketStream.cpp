/*
 * Gathers the bytes of a packet as they arrive and feeds them to the binary or XML reader that its
 * first bytes call for. Write appends to FBuffer, choose() makes the reader once it can tell, and
 * advance() hands over the window and drops what the reader is done with. Finish must come last:
 * it passes the final flag that lets the reader end the packet.
 */
#include "platform/packet/PacketStream.h"

#include <cstring>
#include <new>

#include "platform/packet/DataPacketCodec.h"
#include "platform/packet/PacketError.h"
#include "platform/packet/PacketReaders.h"

namespace {

bool isPrefixOf(std::string_view have, std::string_view of) {
    return have.size() < of.size() && of.compare(0, have.size(), have) == 0;
}

} // namespace

TPacketStream::TPacketStream(const TPacketLimits& limits, size_t step) : FLimits(limits), FStep(step) {}

TPacketStream::~TPacketStream() = default;

// The form, once the first bytes tell it: the choice DecodeDataPacket makes.
void TPacketStream::choose() {
    const std::string_view b(FBuffer);
    static constexpr std::string_view kMagic("\x96\x19\xE0\xBD", 4);
    if (b.substr(0, 4) == kMagic) {
        FReader = packet::MakeBinaryReader(FLimits);
        return;
    }
    // A first write of EF BB alone may still become a byte order mark, so nothing is decided yet.
    if (isPrefixOf(b, kMagic) || isPrefixOf(b, "\xEF\xBB\xBF") || b.size() < 2) return; // too few yet
    if (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF") {
        FReader = packet::MakeXmlReader(FLimits); // which says that UTF-16 is not read
        return;
    }
    size_t i = b.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n'))
        ++i;
    if (i == b.size()) return;
    if (b[i] != '<') {
        FNotChosen = true; // neither form: DecodeDataPacket's message, once all is in
        return;
    }
    FReader = packet::MakeXmlReader(FLimits);
}

void TPacketStream::advance(bool final) {
    try {
        const size_t done = FReader->Advance(FBuffer, FBufferAt, final, FExpected);
        // FBufferAt plus the size of FBuffer stays equal to FSize.
        FBuffer.erase(0, done);
        FBufferAt += done;
    } catch (const std::bad_alloc&) {
        packet::ThrowOutOfMemory(FSize);
    }
}

void TPacketStream::Write(std::string_view bytes) {
    FSize += bytes.size();
    if (FNotChosen) return;
    FBuffer.append(bytes);
    if (!FReader) choose();
    // Finish needs just the start for the error message; later writes add nothing to the buffer.
    if (FNotChosen) FBuffer.resize(std::min<size_t>(FBuffer.size(), 64));
    if (FReader && FBuffer.size() >= FStep) advance(false);
}

std::shared_ptr<const TDataPacket> TPacketStream::Finish() {
    if (!FReader) return DecodeDataPacketWithin(FBuffer, FLimits);
    advance(true);
    return FReader->Result();
}
