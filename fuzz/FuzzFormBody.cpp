// Fuzzes the form-body encoder with fields of any bytes and decodes its output again: every
// value must come back unchanged and the body must hold nothing but the characters the web
// server's decoder accepts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/http/FormBody.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1; // lower-case digits are never written
}

std::string Decode(const std::string& encoded) {
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            Check(i + 2 < encoded.size());
            const int hi = HexValue(encoded[i + 1]), lo = HexValue(encoded[i + 2]);
            Check(hi >= 0 && lo >= 0);
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            Check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The names are the ones the exchanges post; only the values come from outside.
    static const char* const names[] = {"z", "db", "u", "p", "q"};
    FuzzedDataProvider input(data, size);
    std::vector<TFormField> fields;
    while (input.remaining_bytes() > 0 && fields.size() < 16)
        fields.push_back({names[fields.size() % 5], input.ConsumeRandomLengthString(4096)});

    const AnsiString body = EncodeFormBody(fields);

    size_t pos = 0;
    for (const TFormField& field : fields) {
        Check(body.compare(pos, field.Name.size(), field.Name) == 0);
        pos += field.Name.size();
        Check(pos < body.size() && body[pos] == '=');
        ++pos;
        const size_t end = body.find('&', pos);
        Check(end != std::string::npos);
        Check(Decode(body.substr(pos, end - pos)) == field.Value);
        pos = end + 1;
    }
    Check(pos == body.size());
    return 0;
}
