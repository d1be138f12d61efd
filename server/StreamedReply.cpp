#include "StreamedReply.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "Compression.h"
#include "StatementThreads.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/packet/PacketPieces.h"

namespace {

constexpr size_t kSpoolRead = size_t{1} << 20;

// Fields whose width the head gives from their values: what a value may take must fit in it.
bool widthFromValues(TFieldType t) {
    return t == ftString || t == ftFixedChar || t == ftGuid || t == ftWideString || t == ftVarBytes;
}

[[noreturn]] void spoolError(const char* what, int error) {
    const bool full = error == ENOSPC || error == EDQUOT;
    throw Exception(std::string("N\xE3o foi poss\xEDvel ") + what + " o arquivo tempor\xE1rio da resposta: " +
                    (full ? std::string("o disco do servidor est\xE1 cheio") : SysErrorMessage(error)));
}

// An unnamed file in the temporary folder, gone when closed.
int openSpool() {
    const char* env = std::getenv("TMPDIR");
    const std::string dir = env && *env ? env : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = dir + "/tv-webserver-reply-XXXXXX";
    fd = ::mkstemp(name.data());
    if (fd < 0) spoolError("criar", errno);
    ::unlink(name.c_str());
    return fd;
}

} // namespace

void TStreamedReply::spoolFailed(const char* what) const {
    const int error = errno;
    if ((error == ENOSPC || error == EDQUOT) && FSettings.DiskFull) FSettings.DiskFull();
    spoolError(what, error);
}

// The bound on held jobs is twice the threads plus two: 4 threads hold at most 10 jobs, and 0
// threads count as 1, which gives 4.
TStreamedReply::TStreamedReply(Settings settings)
    : FSettings(std::move(settings)),
      FJobs(FSettings.Threads, 2 * size_t(std::max(1u, FSettings.Threads)) + 2) {}

TStreamedReply::~TStreamedReply() {
    Abandon();
    if (FStatement.valid()) FStatement.wait();
    FJobs.Stop();
    if (FSpool >= 0) ::close(FSpool);
}

void TStreamedReply::Start(TRun run) {
    FStatement = TStatementThreads::Shared().Run([this, run = std::move(run)] {
        try {
            std::optional<Whole> whole = run(*this);
            if (whole)
                FWhole = std::move(whole);
            else
                push([this] { return FXml ? std::string(packet::TXmlPacketPieces::Tail()) : std::string(); },
                     true);
            FJobs.Close();
        } catch (...) {
            FJobs.Close(std::current_exception());
        }
        FStatementDone = true;
    });
}

bool TStreamedReply::Columns(const TDataPacket& fields, const std::vector<size_t>& maxValueBytes) {
    for (int i = 0; i < fields.FieldCount(); ++i) {
        const TFieldDesc& d = fields.Fields[size_t(i)];
        if (!widthFromValues(d.DataType)) continue;
        const size_t bound = i < int(maxValueBytes.size()) ? maxValueBytes[size_t(i)] : SIZE_MAX;
        // Otherwise the width, which comes first, would depend on the rows that come after it.
        if (d.DataType == ftWideString || bound > size_t(std::max(d.Size, 1))) return false;
    }
    if (FSettings.Binary) {
        FBinary = std::make_unique<packet::TBinaryPacketPieces>(fields);
        FHeadBytes = FBinary->Head(0).size(); // its length does not depend on the row count
    } else {
        FXml = std::make_unique<packet::TXmlPacketPieces>(fields);
        push([this] { return FXml->Head(); }, false);
    }
    return true;
}

void TStreamedReply::Batch(TDataPacket rows) {
    // Shared because std::function needs a closure that can be copied; the rows are freed with the
    // last copy of the job.
    auto batch = std::make_shared<const TDataPacket>(std::move(rows));
    // The first row's number is fixed here, on the statement's thread, since the jobs may run in
    // any order. Three batches of 500 rows start at 0, 500 and 1000.
    const uint64_t first = FRows;
    FRows += batch->RowCount();
    if (FBinary && FRows > UINT32_MAX) throw Exception("Registros demais para um pacote de dados");
    push(
        [this, batch, first] {
            std::string out;
            if (FBinary) {
                out.reserve(FBinary->RowBytesEstimate(*batch));
                FBinary->AppendRows(out, *batch, first);
            } else {
                FXml->AppendRows(out, *batch, 0, batch->RowCount(), first);
            }
            return out;
        },
        false);
}

void TStreamedReply::push(std::function<std::string()> encode, bool last) {
    bool ok = false;
    if (FEncodedHere < FSettings.GatherBytes) {
        // What the reply gathers first is encoded on the statement's thread: a small reply then
        // takes no thread more, nor the hand-overs between threads.
        TReplyPiece piece;
        piece.Bytes = encode();
        piece.PacketBytes = piece.Bytes.size();
        piece.Last = last;
        FEncodedHere += piece.PacketBytes;
        ok = FJobs.PushDone(std::move(piece));
    } else {
        ok = FJobs.Push([this, encode = std::move(encode), last] {
            TReplyPiece piece;
            piece.Bytes = encode();
            piece.PacketBytes = piece.Bytes.size();
            piece.Last = last;
            return FSettings.Compressed && FDeflateInJobs ? deflated(std::move(piece)) : piece;
        });
    }
    if (!ok) throw Exception("A resposta foi abandonada");
}

TReplyPiece TStreamedReply::deflated(TReplyPiece piece) const {
    if (piece.Deflated) return piece;
    piece.Adler = zblocks::Adler32(piece.Bytes);
    piece.Bytes = zblocks::Deflate(piece.Bytes, FSettings.CompressionLevel, piece.Last);
    piece.Deflated = true;
    return piece;
}

void TStreamedReply::take(const TReplyPiece& piece) {
    FPacketBytes += piece.PacketBytes;
    if (piece.Last) FLastTaken = true;
    if (FSettings.MaxReplyBytes != 0 && FHeadBytes + FPacketBytes > FSettings.MaxReplyBytes &&
        FSettings.TooLarge)
        FSettings.TooLarge();
}

std::string TStreamedReply::emit(TReplyPiece piece) {
    if (!FSettings.Compressed) return std::move(piece.Bytes);
    piece = deflated(std::move(piece));
    // Combine needs the length of the second part, so it gets the packet's bytes, not the deflated
    // ones.
    FAdler = zblocks::Combine(FAdler, piece.Adler, piece.PacketBytes);
    return std::move(piece.Bytes);
}

std::optional<TStreamedReply::Whole> TStreamedReply::Gather() {
    TReplyPiece piece;
    while (FJobs.Pop(piece)) {
        take(piece);
        FHeldBytes += piece.Bytes.size();
        FHeld.push_back(std::move(piece));
        if (FHeldBytes < FSettings.GatherBytes) continue;
        // From here on the workers deflate, since the reply will no longer be compressed in one
        // go.
        if (FSettings.Compressed) FDeflateInJobs = true;
        if (FBinary) {
            spool();
            FMode = TMode::Spooled;
        } else {
            FMode = TMode::Streaming;
        }
        return std::nullopt;
    }
    FMode = TMode::Ended;
    if (FWhole) return std::move(FWhole);
    // Pop returned false, so the statement has closed the queue and FRows is final. An XML packet
    // needs no head here: it is among the held pieces.
    std::string packet = FBinary ? FBinary->Head(static_cast<uint32_t>(FRows)) : std::string();
    packet.reserve(packet.size() + FHeldBytes);
    for (const TReplyPiece& p : FHeld)
        packet += p.Bytes;
    FHeld.clear();
    Whole whole;
    whole.ContentType = ContentType();
    whole.Body = FSettings.Compressed ? CompressReply(packet, FSettings.CompressionLevel, FSettings.Threads)
                                      : std::move(packet);
    return whole;
}

std::string TStreamedReply::ContentType() const {
    return FSettings.Compressed || FSettings.Binary ? "application/octet-stream" : "text/xml";
}

void TStreamedReply::writeSpool(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(FSpool, bytes.data() + at, bytes.size() - at);
        // An interrupted write is tried again, and a short one goes on from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) spoolFailed("gravar");
        at += static_cast<size_t>(n);
    }
    FSpoolBytes += bytes.size();
}

void TStreamedReply::spool() {
    FSpool = openSpool();
    for (TReplyPiece& p : FHeld)
        writeSpool(emit(std::move(p)));
    FHeld.clear();
    TReplyPiece piece;
    while (FJobs.Pop(piece)) {
        take(piece);
        writeSpool(emit(std::move(piece)));
    }
    const std::string head = FBinary->Head(static_cast<uint32_t>(FRows));
    if (FSettings.Compressed) {
        // The head is deflated as a block that is not the last, so the row blocks in the file
        // continue the same zlib stream.
        FSpoolHead =
            std::string(zblocks::Header()) + zblocks::Deflate(head, FSettings.CompressionLevel, false);
        // Up to here FAdler and FPacketBytes cover the rows alone. The head comes first in the
        // packet, so its checksum is the left operand.
        FAdler = zblocks::Combine(zblocks::Adler32(head), FAdler, FPacketBytes);
    } else {
        FSpoolHead = head;
    }
    // The 4 bytes are the Adler-32 that ends a zlib stream; Next sends them after the file.
    FLength = static_cast<int64_t>(FSpoolHead.size() + FSpoolBytes + (FSettings.Compressed ? 4 : 0));
    if (::lseek(FSpool, 0, SEEK_SET) != 0) spoolFailed("ler");
}

// A spooled reply gives its head, then the file in reads of at most 1 MiB, then the trailer if
// compressed: 2.5 MiB of rows take three full or partial reads. A streamed one gives the held
// pieces first and then those from the queue.
bool TStreamedReply::Next(std::string& bytes) {
    bytes.clear();
    if (FMode == TMode::Spooled) {
        if (!FHeaderSent) {
            FHeaderSent = true;
            bytes = std::move(FSpoolHead);
            return true;
        }
        if (FSpoolSent < FSpoolBytes) {
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(kSpoolRead, FSpoolBytes - FSpoolSent)));
            ssize_t n;
            do {
                n = ::read(FSpool, bytes.data(), bytes.size());
            } while (n < 0 && errno == EINTR);
            // No bytes before FSpoolBytes is reached is a failure too, as the length has already
            // been announced.
            if (n <= 0) spoolFailed("ler");
            bytes.resize(static_cast<size_t>(n));
            FSpoolSent += static_cast<uint64_t>(n);
            return true;
        }
        FMode = TMode::Ended;
        if (FSettings.Compressed) bytes = zblocks::Trailer(FAdler);
        return !bytes.empty();
    }
    if (FMode != TMode::Streaming) return false;
    if (FSettings.Compressed && !FHeaderSent) bytes += zblocks::Header();
    FHeaderSent = true;
    TReplyPiece piece;
    // Gather already counted the held pieces with take, so only those popped below are counted
    // here.
    if (FHeldAt < FHeld.size()) {
        piece = std::move(FHeld[FHeldAt++]);
        if (FHeldAt == FHeld.size()) {
            FHeld.clear();
            FHeldAt = 0;
        }
    } else if (FJobs.Pop(piece)) {
        take(piece);
    } else {
        FMode = TMode::Ended;
        // The queue may close without the piece marked last; ending quietly would pass a cut
        // packet off as a whole one.
        if (!FLastTaken) throw Exception("A resposta terminou antes do fim do pacote");
        if (FSettings.Compressed) bytes += zblocks::Trailer(FAdler);
        return !bytes.empty();
    }
    bytes += emit(std::move(piece));
    return true;
}

void TStreamedReply::Abandon() {
    FJobs.Cancel();
    if (FStatement.valid() && !FStatementDone && FSettings.Abandoned) FSettings.Abandoned();
}
