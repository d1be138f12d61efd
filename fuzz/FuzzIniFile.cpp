// Fuzzes the settings-file reader: the input is a whole settings file. Besides crashes it checks
// that values are cut to their length limit and that decimal numbers parse as the C library does.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFile.h"
#include "platform/ini/IniFile.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// For a plain decimal text (an optional '-' and digits only) the reader must agree with strtoll
// limited to the 32-bit range.
void CheckDecimal(const std::string& text) {
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (i == text.size() || text.size() > 30) return;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return;
    const long long expected = std::strtoll(text.c_str(), nullptr, 10);
    const bool inRange = expected >= INT32_MIN && expected <= INT32_MAX;
    int32_t value = 0;
    const bool parsed = TryParseIniInteger(text, value);
    Check(parsed == inRange);
    if (parsed) Check(value == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckDecimal(text);
    int32_t ignored = 0;
    TryParseIniInteger(text, ignored);

    TFuzzFile file(data, size);
    TIniFile ini(file.Path());
    static const char* const keys[] = {"WebServerActive", "WebServerShowWait", "URLBase",      "ProxyEnabled",
                                       "ProxyHost",       "ProxyPorta",        "ProxyUsuario", "ProxySenha"};
    for (const char* key : keys) {
        const AnsiString value = ini.ReadString("General", key, "");
        Check(value.size() <= TIniFile::MaxValueLength);
        const int32_t number = ini.ReadInteger("General", key, 0);
        Check(ini.ReadBool("General", key, false) == (number != 0));
    }
    // Whatever the input names as its first section and key is read back as well.
    const size_t open = text.find('['), close = text.find(']', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
        const std::string section = text.substr(open + 1, close - open - 1);
        const size_t eq = text.find('=', close);
        const size_t lineStart = eq == std::string::npos ? 0 : text.rfind('\n', eq);
        if (eq != std::string::npos && lineStart != std::string::npos && lineStart > close) {
            const std::string key = text.substr(lineStart + 1, eq - lineStart - 1);
            Check(ini.ReadString(section, key, "").size() <= TIniFile::MaxValueLength);
            ini.ReadInteger(section, key, -1);
        }
    }
    return 0;
}
