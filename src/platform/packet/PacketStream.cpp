#include "platform/packet/PacketStream.h"

#include <new>

#include "platform/packet/DataPacketCodec.h"
#include "platform/packet/PacketError.h"
#include "platform/packet/PacketForm.h"
#include "platform/packet/PacketReaders.h"

TPacketStream::TPacketStream(const TPacketLimits& limits, size_t step) : FLimits(limits), FStep(step) {}

TPacketStream::~TPacketStream() = default;

// The form, once the first bytes tell it.
void TPacketStream::choose() {
    switch (packet::PacketFormOf(FBuffer, false)) {
    case packet::TPacketForm::Binary:
        FReader = packet::MakeBinaryReader(FLimits);
        return;
    case packet::TPacketForm::Xml:
        FReader = packet::MakeXmlReader(FLimits);
        return;
    case packet::TPacketForm::Neither:
        FNotChosen = true; // DecodeDataPacket's message, once all is in
        return;
    case packet::TPacketForm::Unknown:
        return; // too few bytes yet
    }
}

void TPacketStream::advance(bool final) {
    try {
        const size_t done = FReader->Advance(FBuffer, FBufferAt, final, FExpected);
        FBuffer.erase(0, done);
        FBufferAt += done;
    } catch (const std::bad_alloc&) {
        packet::ThrowOutOfMemory(FSize);
    }
    if (FRowSink) handRows();
}

void TPacketStream::handRows() {
    TDataPacket* rows = FReader->Rows();
    if (!rows || rows->RowCount() == 0) return;
    const TDataPacket taken = rows->TakeRows();
    FRowSink(taken);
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
    std::shared_ptr<const TDataPacket> packet;
    if (!FReader) {
        packet = DecodeDataPacketWithin(FBuffer, FLimits);
    } else {
        advance(true);
        packet = FReader->Result();
        if (FRowSink && FReader->Rows()) return packet; // its rows went to the sink
    }
    if (FRowSink && packet && packet->RowCount() > 0) {
        FRowSink(*packet);
        auto fields = std::make_shared<TDataPacket>(*packet);
        fields->TakeRows();
        return fields;
    }
    return packet;
}
