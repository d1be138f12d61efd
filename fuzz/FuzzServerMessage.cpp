// Fuzzes the cutting of the message out of the web server's error page. On a page with the
// opening marker the message must be exactly what stands between it and the first closing
// marker after it; any message must be a part of the page; blanks after the page and text
// before an opening marker change nothing.
#include <cstdlib>
#include <string>

#include "data/ErrorPageMarkers.h"
#include "data/OKVAppDataSet.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TOKVAppDataSet dataSet("Fuzz");
    const std::string page(reinterpret_cast<const char*>(data), size);
    const AnsiString message = dataSet.ExtractServerMessage(page);

    Check(message.empty() || page.find(message) != std::string::npos);
    Check(dataSet.ExtractServerMessage(page + " \r\n\t") == message);

    const size_t open = page.find(kServerMessageOpen);
    if (open != std::string::npos) {
        const size_t start = open + kServerMessageOpen.size();
        const size_t close = page.find(kServerMessageClose, start);
        Check(message == (close == std::string::npos ? std::string() : page.substr(start, close - start)));
        Check(dataSet.ExtractServerMessage("<html>\n" + page) == message);
    }
    return 0;
}
