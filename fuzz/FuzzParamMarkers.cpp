// Fuzzes the parameter-marker scan with any statement text. Checks what the binding of the
// direct path relies on when it cuts the markers out of the text: each marker lies inside the
// text, starts with a colon, ends before a delimiter or the end, and comes after the one before;
// and a statement behind a plain prefix gives the same markers, moved by the prefix's length.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dataset/ParamMarkers.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool IsQuote(char c) {
    return c == '\'' || c == '"' || c == '`';
}

bool IsDelimiter(char c) {
    return c == ' ' || c == ',' || c == ';' || c == ')' || c == '\r' || c == '\n';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    const auto markers = ScanParamMarkers(sql);

    size_t next = 0; // the first offset the next marker may start at
    for (const TParamMarker& m : markers) {
        Check(m.Position >= next);
        Check(m.Length >= 1 && m.Position < sql.size() && m.Length <= sql.size() - m.Position);
        Check(sql[m.Position] == ':');
        const size_t end = m.Position + m.Length;
        Check(end == sql.size() || IsDelimiter(sql[end]));
        std::string_view written = sql.substr(m.Position + 1, m.Length - 1);
        if (!written.empty() && IsQuote(written.front())) {
            written.remove_prefix(1);
            if (!written.empty() && IsQuote(written.back())) written.remove_suffix(1);
        }
        Check(m.Name == written);
        next = end + 1;
    }

    const std::string shifted = "x " + std::string(sql);
    const auto moved = ScanParamMarkers(shifted);
    Check(moved.size() == markers.size());
    for (size_t k = 0; k < markers.size(); ++k) {
        Check(moved[k].Name == markers[k].Name);
        Check(moved[k].Position == markers[k].Position + 2 && moved[k].Length == markers[k].Length);
    }
    return 0;
}
