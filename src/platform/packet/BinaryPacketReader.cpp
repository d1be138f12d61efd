// DecodeBinaryPacket and the binary reader's steps through a packet: the head, then the rows
// window by window (which may be taken out of the packet between two windows), then the check
// that nothing follows the last row.
#include <new>

#include "platform/packet/BinaryPacketReader.h"
#include "platform/packet/DataPacketCodec.h"

using namespace packet;
using namespace packet::binary;

size_t TBinaryPacketReader::Advance(std::string_view window, size_t offset, bool final, size_t expected) {
    FWindow = reinterpret_cast<const unsigned char*>(window.data());
    FWindowSize = window.size();
    FPos = 0;
    FBase = offset;
    FFinal = final;
    FExpected = expected;
    if (FState == TState::Head) {
        // Until the rows begin nothing is dropped: on a cut the head is read again from its start.
        try {
            FPacket = std::make_shared<TDataPacket>();
            FPacket->SetLimits(FLimits);
            FFields.clear();
            FWriters.clear();
            readHead();
        } catch (const TNeedMore&) {
            return 0;
        }
        FState = TState::Rows;
    } else {
        FTaken += FHeld - FPacket->RowCount(); // the rows taken out since the last window
    }
    if (FState == TState::Rows) {
        if (final && !FRowsChecked) checkRowCount(FBase + FWindowSize - FRowsStart);
        readRows();
        if (rowsRead() == FRows) FState = TState::Tail;
    }
    if (FState == TState::Tail && final) {
        if (FPos != FWindowSize)
            fail(ByteCount(FWindowSize - FPos) + " a mais depois do \xFAltimo registro", FPos);
        FState = TState::Done;
    }
    FHeld = FPacket->RowCount();
    return FPos;
}

std::unique_ptr<IPacketReader> packet::MakeBinaryReader(const TPacketLimits& limits) {
    return std::make_unique<binary::TBinaryPacketReader>(limits);
}

std::shared_ptr<const TDataPacket> packet::ReadBinaryPacket(const std::string& bytes,
                                                            const TPacketLimits& limits) {
    try {
        binary::TBinaryPacketReader reader(limits);
        reader.Advance(bytes, 0, true, bytes.size());
        return reader.Result();
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory(bytes.size());
    }
}

std::shared_ptr<const TDataPacket> DecodeBinaryPacket(const std::string& bytes) {
    return packet::ReadBinaryPacket(bytes, TPacketLimits::ForReplies());
}
