// One SQL reply written while its statement runs. The statement runs on a thread of its own and
// hands its rows over in batches; the first mebibyte is encoded on that thread, and past it a few
// more threads encode them into the packet (and deflate them, for a compressed reply), and the
// pieces are taken in order. The memory a reply holds is
// bounded: a few batches and pieces, never the whole packet.
//
// Until the first mebibyte of the packet is there, the reply only gathers: a statement that fails
// before, or a reply that ends before, is answered whole as it always was (the error reply, or
// the packet with its length). Past it, an XML packet is sent as it comes, and a failure can
// only end the reply early. The binary form's head carries the row count, so a binary packet is
// gathered to the end, in a temporary file past that first mebibyte, and then sent with its
// length.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrderedJobs.h"
#include "SqlBackend.h"

namespace packet {
class TXmlPacketPieces;
class TBinaryPacketPieces;
} // namespace packet

class TStreamedReply : public IRowSink {
public:
    struct Settings {
        bool Binary = false;
        bool Compressed = false;
        int CompressionLevel = 1;
        unsigned Threads = 4;
        size_t MaxReplyBytes = 0; // 0: no limit
        size_t GatherBytes = size_t{1} << 20;
        // Called when the packet passes MaxReplyBytes; it cancels the statement and throws.
        std::function<void()> TooLarge;
        // Called when the reply is given up while its statement still runs; it cancels the
        // statement, which would otherwise only stop at its next batch.
        std::function<void()> Abandoned;
        // Called when the temporary file of a spooled reply cannot grow because the disk is
        // full, before the failure passes out; it cancels the statement.
        std::function<void()> DiskFull;
    };
    // What the statement's run ends with when its rows did not come in batches: the whole reply.
    struct Whole {
        std::string Body;
        std::string ContentType;
    };
    // The statement's run, on the reply's own thread: the rows go to the sink given, in batches
    // when it takes them so; a reply that is not made of batches comes back whole. An exception
    // is the statement's failure.
    using TRun = std::function<std::optional<Whole>(IRowSink& sink)>;

    explicit TStreamedReply(Settings settings);
    ~TStreamedReply() override; // abandons the reply and waits for its threads
    TStreamedReply(const TStreamedReply&) = delete;
    TStreamedReply& operator=(const TStreamedReply&) = delete;

    // Starts the statement.
    void Start(TRun run);
    // Waits until the reply is whole, or the first mebibyte is there (the binary form: until it
    // is whole). A failure before then passes out. Returns the whole reply, or null when the
    // reply is to be sent piece by piece with Next.
    std::optional<Whole> Gather();
    // The reply's content type, and its length once known (-1: sent as it comes).
    std::string ContentType() const;
    int64_t Length() const { return FLength; }
    // The next bytes to send; false after the last. A failure passes out: the reply is cut.
    bool Next(std::string& bytes);
    // The reply is given up (its client went away): the statement stops at its next batch.
    void Abandon();

    // IRowSink, called on the statement's thread.
    bool Columns(const TDataPacket& fields, const std::vector<size_t>& maxValueBytes) override;
    void Batch(TDataPacket rows) override;

private:
    enum class TMode { Gathering, Streaming, Spooled, Ended };
    void push(std::function<std::string()> encode, bool last);
    TReplyPiece deflated(TReplyPiece piece) const;
    void take(const TReplyPiece& piece);
    // The bytes to send for a piece: deflated, for a compressed reply, and counted in the checksum.
    std::string emit(TReplyPiece piece);
    void spool();
    void writeSpool(const std::string& bytes);
    [[noreturn]] void spoolFailed(const char* what) const;

    const Settings FSettings;
    TOrderedJobs FJobs;
    std::future<void> FStatement; // the statement's run, on a thread of TStatementThreads
    std::atomic<bool> FStatementDone{false};
    std::optional<Whole> FWhole;
    std::unique_ptr<packet::TXmlPacketPieces> FXml;
    std::unique_ptr<packet::TBinaryPacketPieces> FBinary;
    uint64_t FRows = 0;
    size_t FEncodedHere = 0; // packet bytes encoded on the statement's thread (its own)
    std::atomic<bool> FDeflateInJobs{false};

    TMode FMode = TMode::Gathering;
    std::vector<TReplyPiece> FHeld; // gathered, not yet sent
    size_t FHeldAt = 0;             // the next one to send
    size_t FHeldBytes = 0;
    size_t FPacketBytes = 0; // taken so far
    size_t FHeadBytes = 0;   // the binary head, written last, counted from the start
    uint32_t FAdler = 1;     // of the packet bytes taken so far
    bool FHeaderSent = false;
    bool FLastTaken = false;
    int64_t FLength = -1;
    // The binary form, spooled: the file of the rows' pieces, and where sending has got to.
    int FSpool = -1;
    uint64_t FSpoolBytes = 0, FSpoolSent = 0;
    std::string FSpoolHead; // the packet's head (deflated, for a compressed reply)
};
