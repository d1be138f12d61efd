// Fuzzes the web server's form decoding. Any body: each field asked for decodes without a
// crash to no more bytes than the body holds. Fields of any bytes, encoded as the client
// encodes them: each name gives back the value of its first field, unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FormDecoding.h"
#include "platform/http/FormBody.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

const char* const kNames[] = {"z", "db", "u", "p", "q"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    for (const char* name : kNames) {
        const auto value = FormValue(raw, name);
        Check(!value || value->size() <= raw.size());
    }

    FuzzedDataProvider input(data, size);
    std::vector<TFormField> fields;
    while (input.remaining_bytes() > 0 && fields.size() < 12)
        fields.push_back(
            {kNames[input.ConsumeIntegralInRange<size_t>(0, 4)], input.ConsumeRandomLengthString(2048)});
    const AnsiString body = EncodeFormBody(fields);
    for (const char* name : kNames) {
        const TFormField* first = nullptr;
        for (const auto& f : fields)
            if (f.Name == name && !first) first = &f;
        const auto value = FormValue(body, name);
        Check(first ? value && *value == first->Value : !value);
    }
    return 0;
}
