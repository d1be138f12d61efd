// The web-server exchange of TOKVAppDataSet: the statement, its parameters written in, is posted
// to the server's "/sql" address and the reply, a data packet (inflated first when compressed)
// or the server's error page, is loaded into the dataset or shown to the user.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/ErrorPageMarkers.h"
#include "data/InlineParams.h"
#include "data/OKVAppDataSet.h"
#include "platform/core/Exception.h"
#include "platform/core/MemoryStream.h"
#include "platform/packet/DataPacketCodec.h"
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
        TMemoryStream reply;
        reply.Bytes() = FHttpClient->Post(url, fields);
        reply.SetPosition(0);
        TMemoryStream inflated;
        // A small reply must not inflate to more than a reply may hold.
        const int64_t limit = FHttpClient->MaxReplySize;
        DecompressStream(reply, inflated, limit > 0 ? static_cast<size_t>(limit) : 0);
        if (inflated.Size() == 0)
            Open(); // the rows kept from before, or the missing-data error
        else
            LoadPacketBytes(std::move(inflated.Bytes()), DecodeDataPacket);
        wait.reset();
        return;
    }

    fields.insert(fields.begin(), {"z", "false"});
    const std::string reply = FHttpClient->Post(url, fields);
    wait.reset();

    if (reply.find(kServerErrorTitle) != std::string::npos) {
        ShowErrorBox(ExtractServerMessage(reply));
        return;
    }
    if (!select) return;
    try {
        LoadPacketBytes(reply, DecodeDataPacket);
    } catch (const Exception& e) {
        ShowErrorBox(e.Message() + "\r\r" + ExtractServerMessage(reply));
    }
}
