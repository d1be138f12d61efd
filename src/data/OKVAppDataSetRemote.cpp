// The web-server exchange of TOKVAppDataSet: the statement, its parameters written in, is posted
// to the server's "/sql" address and the reply, a data packet (inflated first when compressed)
// or the server's error page, is loaded into the dataset or shown to the user.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/ErrorPageMarkers.h"
#include "data/InlineParams.h"
#include "data/OKVAppDataSet.h"
#include "platform/core/Exception.h"
#include "platform/core/MemoryStream.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/packet/PacketStream.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitWindow.h"
#include "util/DecompressStream.h"

namespace {

// Whether the statement, trimmed of codes 0 to 32 and with A-Z folded, begins with "select ".
bool IsSelect(const AnsiString& sql) {
    size_t i = 0;
    while (i < sql.size() && static_cast<unsigned char>(sql[i]) <= 32)
        ++i;
    static constexpr std::string_view kSelect = "select ";
    // The trailing trim can only take the space when the statement is the bare word.
    size_t end = sql.size();
    while (end > i && static_cast<unsigned char>(sql[end - 1]) <= 32)
        --end;
    if (end - i < kSelect.size()) return false;
    for (size_t k = 0; k < kSelect.size(); ++k) {
        char c = sql[i + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kSelect[k]) return false;
    }
    return true;
}

// The packet of a reply decoded as it arrives. A load error is kept rather than thrown while
// the reply comes in, so that a failure of the transfer or of inflating, found later, is the one
// reported, as when the whole reply was read first; the rest of the bytes are then passed over.
class TReplyPacket {
public:
    explicit TReplyPacket(const std::function<void(const TDataPacket&)>& rows) {
        if (rows) FStream->SetRowSink(rows);
    }
    void SetExpectedSize(size_t bytes) {
        if (FStream) FStream->SetExpectedSize(bytes);
    }
    void Write(std::string_view bytes) {
        if (!FStream) return;
        try {
            FStream->Write(bytes);
        } catch (const Exception& e) {
            fail(e.Message());
        }
    }
    // The packet, or the load error.
    std::shared_ptr<const TDataPacket> Finish() {
        if (FStream) {
            try {
                return FStream->Finish();
            } catch (const Exception& e) {
                fail(e.Message());
            }
        }
        throw EDatabaseError(FError);
    }
    // Decoding stops: the packet is not wanted.
    void Abandon() { FStream.reset(); }

private:
    void fail(const AnsiString& message) {
        FError = message;
        FStream.reset();
    }
    std::unique_ptr<TPacketStream> FStream = std::make_unique<TPacketStream>();
    AnsiString FError;
};

// The start of a text reply, kept for the server's message: an error page whole, a large
// reply's first mebibyte.
constexpr size_t kKeptReplyStart = size_t{1} << 20;

// Whether the error page's title has come in a reply, looked for across the pieces; and the
// reply from the title on, for a page that comes after a large reply's start (a server that
// fails while it sends its rows ends the reply with the page).
class TTitleSearch {
public:
    bool Found() const { return FFound; }
    const std::string& Page() const { return FPage; }
    void Feed(std::string_view piece) {
        if (FFound) {
            if (FPage.size() < kKeptReplyStart) FPage.append(piece.substr(0, kKeptReplyStart - FPage.size()));
            return;
        }
        const size_t keep = kServerErrorTitle.size() - 1;
        const size_t before = FTail.size();
        FTail.append(piece.substr(0, keep));
        size_t at = FTail.find(kServerErrorTitle);
        if (at == std::string::npos) {
            at = piece.find(kServerErrorTitle);
            if (at != std::string_view::npos) at += before;
        }
        if (at != std::string::npos) {
            FFound = true;
            FPage = FTail.substr(0, before) + std::string(piece.substr(0, kKeptReplyStart));
            FPage.erase(0, at);
            return;
        }
        if (piece.size() >= keep)
            FTail.assign(piece.substr(piece.size() - keep));
        else if (FTail.size() > keep)
            FTail.erase(0, FTail.size() - keep);
    }

private:
    std::string FTail; // the last bytes, where the title may begin
    bool FFound = false;
    std::string FPage;
};

} // namespace

void TOKVAppDataSet::ExecuteRemote(const AnsiString& sql, bool showWait) {
    // Destroyed on every way out, failures included, before the error leaves this function.
    std::unique_ptr<IWaitWindow> wait;
    if (showWait) wait = WaitWindows().Create();

    ApplyProxySettings();
    const AnsiString text = InlineParams(sql, Params);
    Close();

    std::vector<TFormField> fields{{"db", DataBaseName}, {"u", User}, {"p", Password}, {"q", text}};
    const AnsiString url = URL + "/" + WebServer + "/sql";
    const bool select = IsSelect(text);

    if (Compressed && select) {
        fields.insert(fields.begin(), {"z", "true"});
        receiveCompressed(url, fields);
        wait.reset();
        return;
    }

    fields.insert(fields.begin(), {"z", "false"});
    // Received, checked for the error page and decoded piece by piece.
    TReplyPacket packet(OnRows);
    if (!select) packet.Abandon();
    TTitleSearch title;
    std::string start;
    size_t size = 0;
    FHttpClient->Post(
        url, fields,
        [&](std::string_view piece) {
            size += piece.size();
            title.Feed(piece);
            if (start.size() < kKeptReplyStart) start.append(piece.substr(0, kKeptReplyStart - start.size()));
            if (title.Found())
                packet.Abandon();
            else
                packet.Write(piece);
        },
        [&](int64_t length) {
            if (length > 0) packet.SetExpectedSize(static_cast<size_t>(length));
        });
    wait.reset();

    if (title.Found()) {
        // The message of a page in the reply's start, or else of the page that ended it.
        const bool inStart = start.find(kServerMessageOpen) != std::string::npos;
        ShowErrorBox(DisplayedServerMessage(inStart ? start : title.Page()));
        return;
    }
    if (!select) return;
    if (size == 0) {
        DropData(); // an empty reply: closed without rows
        return;
    }
    try {
        LoadPacket(packet.Finish());
    } catch (const Exception& e) {
        LoadFailedPacket(e.Message());
        ShowErrorBox(e.Message() + "\r\r" + DisplayedServerMessage(start));
    }
}

// A compressed select: the reply inflated and decoded as it arrives, so that neither the reply
// nor its inflated bytes are held beside the rows.
void TOKVAppDataSet::receiveCompressed(const AnsiString& url, const std::vector<TFormField>& fields) {
    TReplyPacket packet(OnRows);
    // A small reply must not inflate to more than a reply may hold.
    const int64_t limit = FHttpClient->MaxReplySize;
    TStreamInflater inflater(limit > 0 ? static_cast<size_t>(limit) : 0,
                             [&](std::string_view piece) { packet.Write(piece); });
    std::optional<AnsiString> inflateError; // kept, like a load error, until the transfer is over
    int64_t announced = -1;
    size_t received = 0;
    FHttpClient->Post(
        url, fields,
        [&](std::string_view piece) {
            received += piece.size();
            if (inflateError) return;
            try {
                inflater.Write(piece);
            } catch (const EDecompressionError& e) {
                inflateError = e.Message();
                packet.Abandon();
                return;
            }
            // The inflated size, reckoned from the share of the reply come so far.
            if (announced > 0)
                packet.SetExpectedSize(
                    static_cast<size_t>(double(inflater.Inflated()) * double(announced) / double(received)));
        },
        [&](int64_t length) { announced = length; });
    if (!inflateError) {
        try {
            inflater.Finish();
        } catch (const EDecompressionError& e) {
            inflateError = e.Message();
        }
    }
    if (inflateError) throw EDecompressionError(*inflateError);
    if (inflater.Inflated() == 0) {
        Open(); // the rows kept from before, or the missing-data error
        return;
    }
    std::shared_ptr<const TDataPacket> loaded;
    try {
        loaded = packet.Finish();
    } catch (const Exception& e) {
        LoadFailedPacket(e.Message());
        throw;
    }
    LoadPacket(std::move(loaded));
}
