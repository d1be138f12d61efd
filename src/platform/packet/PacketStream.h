// A data packet decoded while its bytes arrive, in either form (told by its first bytes), with
// the readers and bounds of DecodeDataPacket: only the bytes not yet read are held, so a large
// reply never sits in memory beside the rows it holds.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dataset/DataPacket.h"

namespace packet {
class IPacketReader;
}

class TPacketStream {
public:
    // step: bytes gathered before the reader reads on (fewer, larger steps for a large reply).
    explicit TPacketStream(const TPacketLimits& limits = TPacketLimits::ForReplies(),
                           size_t step = size_t{256} * 1024);
    ~TPacketStream();
    TPacketStream(const TPacketStream&) = delete;
    TPacketStream& operator=(const TPacketStream&) = delete;

    // The packet's whole size, or an estimate of it (0: not known); the readers size the
    // columns by it.
    void SetExpectedSize(size_t bytes) { FExpected = bytes; }
    // Rows handed on as they are read, for a reader that uses them as they come: the sink gets
    // each window's whole rows, in either form, which the packet then drops, and Finish gives the
    // fields without rows. The limits then hold the rows of a window, not of the whole packet.
    // Set before Write.
    void SetRowSink(std::function<void(const TDataPacket& rows)> sink) { FRowSink = std::move(sink); }
    // The next bytes. A load error found in them passes out (as DecodeDataPacket's would).
    void Write(std::string_view bytes);
    // After the last bytes: the packet, or its load error.
    std::shared_ptr<const TDataPacket> Finish();
    // Bytes written so far.
    size_t Size() const { return FSize; }

private:
    void choose();
    void advance(bool final);
    void handRows();
    std::function<void(const TDataPacket&)> FRowSink;
    TPacketLimits FLimits;
    std::unique_ptr<packet::IPacketReader> FReader;
    std::string FBuffer;  // the bytes not yet read
    size_t FBufferAt = 0; // where FBuffer begins in the packet
    size_t FSize = 0;
    size_t FExpected = 0;
    size_t FStep;
    bool FNotChosen = false; // its first bytes say neither form: Finish gives the error
};
