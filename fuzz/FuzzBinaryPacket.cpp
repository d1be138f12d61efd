// Fuzzes the reader of the binary form of data packets, as a web server's reply reaches it: read
// whole, and read in pieces as it arrives, its rows kept or handed on window by window (a
// whole-table audit). In pieces it loads when it loads whole, with the same rows; handed on, its
// rows and its load error are those of the rows kept.
#include <memory>
#include <string>
#include <string_view>

#include "PacketFuzzing.h"
#include "platform/packet/PacketPieces.h"
#include "platform/packet/PacketStream.h"

namespace {

// The load error's message, or "" for a packet that loads.
template <typename F> std::string ErrorOf(F read) {
    try {
        read();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return {};
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "packet read in pieces: %s\n", what);
    std::abort();
}

// The bytes in pieces of one size through a packet stream, with a row sink when one is given:
// the packet (or the fields, with a sink), or the load error.
std::string Streamed(const std::string& bytes, size_t piece, std::function<void(const TDataPacket&)> sink,
                     std::shared_ptr<const TDataPacket>& packet) {
    TPacketStream stream(TPacketLimits::ForReplies(), 1);
    stream.SetExpectedSize(bytes.size());
    if (sink) stream.SetRowSink(std::move(sink));
    return ErrorOf([&] {
        for (size_t at = 0; at < bytes.size(); at += piece)
            stream.Write(std::string_view(bytes).substr(at, piece));
        packet = stream.Finish();
    });
}

// A packet of the binary form (the stream, which picks the form by the first bytes, reads
// anything else with another reader).
void CheckPieces(const std::string& bytes) {
    if (!IsBinaryPacket(bytes)) return;
    const size_t piece = 1 + bytes.size() % 61;
    std::shared_ptr<const TDataPacket> whole, kept, fields;
    const bool loads = ErrorOf([&] { whole = DecodeBinaryPacket(bytes); }).empty();
    const std::string keptError = Streamed(bytes, piece, nullptr, kept);
    Check(keptError.empty() == loads, "it loads in pieces and not whole, or the other way round");
    // The rows as the binary writer writes them; none when a value has no written form.
    std::unique_ptr<packet::TBinaryPacketPieces> pieces;
    std::string keptRows, wholeRows, handedRows;
    const bool written = kept && ErrorOf([&] {
                                     pieces = std::make_unique<packet::TBinaryPacketPieces>(*kept);
                                     pieces->AppendRows(keptRows, *kept);
                                 }).empty();
    if (written && whole) {
        pieces->AppendRows(wholeRows, *whole);
        Check(keptRows == wholeRows, "other rows in pieces");
    }

    uint64_t handed = 0;
    const std::string handedError = Streamed(
        bytes, piece,
        [&](const TDataPacket& rows) {
            if (written) pieces->AppendRows(handedRows, rows, handed);
            handed += rows.RowCount();
        },
        fields);
    if (handedError != keptError)
        std::fprintf(stderr, "kept: %s\nhanded on: %s\n", keptError.c_str(), handedError.c_str());
    Check(handedError == keptError, "another load error with the rows handed on");
    if (!kept) return;
    Check(handed == kept->RowCount(), "another row count handed on");
    Check(fields && fields->FieldCount() == kept->FieldCount() && fields->RowCount() == 0,
          "other fields with the rows handed on");
    Check(!written || handedRows == keptRows, "other rows handed on");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPacketReader(DecodeBinaryPacket, data, size);
    CheckPieces(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
